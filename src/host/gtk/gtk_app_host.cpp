#include "host/gtk/gtk_app_host.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host/gpu_rendering.h"
#include "host/link_opener.h"
#include "host/gtk/gtk_geometry_window.h"
#include "host/window_geometry.h"

namespace lumatrove {
namespace {

struct HostState {
    const HostConfig* config = nullptr;
    std::unique_ptr<AssetResolver> assets;
    std::string origin;  // the page's own origin, for Access-Control-Allow-Origin
    GeometryStore geometry;
};

std::string joinPath(const char* base, std::string_view child) {
    gchar* joined = g_build_filename(base, std::string(child).c_str(), nullptr);
    std::string result = joined;
    g_free(joined);
    return result;
}

// Every request for the local origin is answered from the asset table: status 200, its type,
// and Access-Control-Allow-Origin naming the page's own origin; no other header.
void answerAssetRequest(WebKitURISchemeRequest* request, gpointer data) {
    auto* state = static_cast<HostState*>(data);
    ServedAsset asset = state->assets->resolveAsset(webkit_uri_scheme_request_get_uri(request));
    auto* body = new std::string(std::move(asset.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset.contentType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset.contentType.c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", state->origin.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// openLink: the only host operation the page can reach.
void onOpenLinkMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    gchar* url = jsc_value_to_string(value);
    if (isAllowedLinkUrl(url)) {
        GError* error = nullptr;
        // Handed to the desktop's default handler for the scheme; no shell is involved.
        if (!g_app_info_launch_default_for_uri(url, nullptr, &error)) {
            g_debug("cannot open link: %s", error->message);
            g_error_free(error);
        }
    }
    g_free(url);
}

// The page side of the link opener runs in every page before the page's own scripts.
void installLinkOpener(WebKitUserContentManager* content) {
    const std::string script(linkOpenerScript());
    WebKitUserScript* userScript =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, userScript);
    webkit_user_script_unref(userScript);
    const std::string handler(kOpenLinkHandler);
    g_signal_connect(content, ("script-message-received::" + handler).c_str(), G_CALLBACK(onOpenLinkMessage),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler(content, handler.c_str());
}

// The default menu must offer no navigation (back, forward, stop, reload).
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* l = items; l; l = l->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(l->data);
        switch (webkit_context_menu_item_get_stock_action(item)) {
            case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
            case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
            case WEBKIT_CONTEXT_MENU_ACTION_STOP:
            case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
                webkit_context_menu_remove(menu, item);
                break;
            default:
                break;
        }
    }
    g_list_free(items);
    return FALSE;
}

// Page zoom stays at 100 %: Ctrl + wheel belongs to the page's own graph.
void keepZoomAtOne(WebKitWebView* view, GParamSpec*, gpointer) {
    if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

bool isExternalFileDrag(GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context) != nullptr) return false;  // a drag inside the page
    for (GList* l = gdk_drag_context_list_targets(context); l; l = l->next) {
        gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(l->data));
        const bool uris = std::strcmp(name, "text/uri-list") == 0;
        g_free(name);
        if (uris) return true;
    }
    return false;
}

// Files dragged in from outside are taken by the host: the page never sees them and the view
// never navigates to them.
gboolean onDragMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (!isExternalFileDrag(context)) return FALSE;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

gboolean onDragDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (!isExternalFileDrag(context)) return FALSE;
    gtk_drag_finish(context, TRUE, FALSE, time);
    return TRUE;
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && g_str_has_prefix(uri, "file:")) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// The window icon: the 32 x 32 image of the icon set (the first image of the compiled-in favicon).
GdkPixbuf* windowIcon(const AssetResolver& assets) {
    const ServedAsset ico = assets.resolveAsset("/favicon.ico");
    const std::string& b = ico.body;
    if (b.size() < 22 || ico.contentType != "image/vnd.microsoft.icon") return nullptr;
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
    };
    const std::uint32_t size = u32(6 + 8);
    const std::uint32_t offset = u32(6 + 12);
    if (offset > b.size() || size > b.size() - offset) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(b.data() + offset), size, nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf) g_object_ref(pixbuf);
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return pixbuf;
}

int fail(const std::string& error) {
    std::fprintf(stderr, "error: running the application failed: %s\n", error.c_str());
    return 101;
}

}  // namespace

int runAppHost(const HostConfig& config) {
    // GTK sees no command-line arguments: the program takes none.
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
    g_set_application_name(std::string(config.identity.productName).c_str());
    g_set_prgname(std::string(config.identity.identifier).c_str());

    HostState state;
    state.config = &config;
    state.assets = std::make_unique<AssetResolver>(*config.assets);
    state.origin = std::string(config.originUrl);

    // The host services, set up in registration order. Geometry memory reads its file; the link
    // opener gives every page its click script and the handler that script posts to.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    for (HostService service : config.services) {
        switch (service) {
            case HostService::WindowGeometryMemory:
                loadGeometryFile(state.geometry);
                break;
            case HostService::LinkOpener:
                installLinkOpener(content);
                break;
        }
    }

    // A persistent profile under the local data folder keeps the page's local storage across runs.
    const std::string dataFolder = joinPath(g_get_user_data_dir(), config.identity.identifier);
    WebKitWebsiteDataManager* dataManager = webkit_website_data_manager_new(
        "base-data-directory", dataFolder.c_str(), "base-cache-directory",
        joinPath(dataFolder.c_str(), "cache").c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(dataManager);
    g_object_unref(dataManager);
    if (!context) return fail("cannot create the web view context");

    const std::string scheme(config.originScheme);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answerAssetRequest, &state, nullptr);

    GtkWidget* viewWidget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                    "user-content-manager", content, nullptr));
    g_object_unref(content);
    if (!viewWidget) return fail("cannot create the web view");
    WebKitWebView* view = WEBKIT_WEB_VIEW(viewWidget);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, config.window.developerTools);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // Without a GPU, compositing would run on a software rasterizer at the page's expense.
    if (!hasGpuRenderNode()) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (!config.window.zoomHotkeys) g_signal_connect(view, "notify::zoom-level", G_CALLBACK(keepZoomAtOne), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
    if (config.window.fileDropByHost) {
        g_signal_connect(view, "drag-motion", G_CALLBACK(onDragMotion), nullptr);
        g_signal_connect(view, "drag-drop", G_CALLBACK(onDragDrop), nullptr);
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window) return fail("cannot create the window");
    GtkWindow* gtkWindow = GTK_WINDOW(window);
    gtk_window_set_title(gtkWindow, std::string(config.window.title).c_str());
    gtk_window_set_default_size(gtkWindow, config.window.innerWidth, config.window.innerHeight);
    gtk_window_set_resizable(gtkWindow, config.window.resizable);
    gtk_window_set_decorated(gtkWindow, config.window.decorations);
    if (config.window.maximized) gtk_window_maximize(gtkWindow);
    if (config.window.fullscreen) gtk_window_fullscreen(gtkWindow);
    if (GdkPixbuf* icon = windowIcon(*state.assets)) {
        gtk_window_set_icon(gtkWindow, icon);
        g_object_unref(icon);
    }
    gtk_container_add(GTK_CONTAINER(window), viewWidget);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    // Each service reacts to the new window: geometry memory restores the saved geometry and
    // follows the window from now on; the link opener's part is already in the web view.
    for (HostService service : config.services) {
        switch (service) {
            case HostService::WindowGeometryMemory:
                attachGeometryMemory(gtkWindow, state.geometry, std::string(config.window.label));
                break;
            case HostService::LinkOpener:
                break;
        }
    }
    if (config.window.visible) {
        gtk_widget_show_all(window);
        if (config.window.focused) gtk_window_present(gtkWindow);
    }

    webkit_web_view_load_uri(view, (state.origin + "/").c_str());
    gtk_main();

    // No window left: the geometry file is written, then the process ends normally.
    saveGeometryFile(state.geometry, GeometryFlags::All);
    g_object_unref(context);
    return 0;
}

}  // namespace lumatrove
