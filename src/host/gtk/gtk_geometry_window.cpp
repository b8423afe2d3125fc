#include "host/gtk/gtk_geometry_window.h"

#include <algorithm>
#include <cmath>

namespace lumatrove {

namespace {

// X11 cannot make windows larger than this, and gtk_window_resize refuses 0.
constexpr double kMaxLogicalSize = 32767;

int toLogical(double physical, int scale) { return static_cast<int>(std::lround(physical / scale)); }

}  // namespace

GtkGeometryWindow::GtkGeometryWindow(GtkWindow* window, std::string label) : window_(window), label_(std::move(label)) {
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

GtkGeometryWindow::~GtkGeometryWindow() {
    if (window_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

int GtkGeometryWindow::scale() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))); }

std::optional<PhysicalSize> GtkGeometryWindow::innerSize() {
    if (window_ == nullptr) return std::nullopt;
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);  // the content area, without frame or client-side shadow
    const int s = scale();
    return PhysicalSize{static_cast<uint32_t>(std::max(0, w)) * static_cast<uint32_t>(s),
                        static_cast<uint32_t>(std::max(0, h)) * static_cast<uint32_t>(s)};
}

std::optional<PhysicalPosition> GtkGeometryWindow::outerPosition() {
    if (window_ == nullptr) return std::nullopt;
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);  // the frame's top-left corner (north-west gravity)
    const int s = scale();
    return PhysicalPosition{x * s, y * s};
}

std::optional<bool> GtkGeometryWindow::isMaximized() {
    if (window_ == nullptr) return std::nullopt;
    return gtk_window_is_maximized(window_) != FALSE;
}

std::optional<bool> GtkGeometryWindow::isMinimized() {
    if (window_ == nullptr) return std::nullopt;
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdkWindow == nullptr) return false;  // never shown, so never minimized
    return (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

std::optional<bool> GtkGeometryWindow::isVisible() {
    if (window_ == nullptr) return std::nullopt;
    return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
}

std::optional<bool> GtkGeometryWindow::isDecorated() {
    if (window_ == nullptr) return std::nullopt;
    return gtk_window_get_decorated(window_) != FALSE;
}

std::optional<bool> GtkGeometryWindow::isFullscreen() {
    if (window_ == nullptr) return std::nullopt;
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window_));
    if (gdkWindow == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return fullscreenRequested_;
    return (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

std::optional<std::vector<MonitorRect>> GtkGeometryWindow::monitors() {
    if (window_ == nullptr) return std::nullopt;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    if (display == nullptr) return std::nullopt;
    std::vector<MonitorRect> out;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (monitor == nullptr) return std::nullopt;
        GdkRectangle r;
        gdk_monitor_get_geometry(monitor, &r);
        const int s = std::max(1, gdk_monitor_get_scale_factor(monitor));
        out.push_back(MonitorRect{r.x * s, r.y * s, static_cast<uint32_t>(std::max(0, r.width)) * static_cast<uint32_t>(s),
                                  static_cast<uint32_t>(std::max(0, r.height)) * static_cast<uint32_t>(s)});
    }
    return out;
}

bool GtkGeometryWindow::setDecorations(bool decorated) {
    if (window_ == nullptr) return false;
    gtk_window_set_decorated(window_, decorated);
    return true;
}

bool GtkGeometryWindow::setOuterPosition(PhysicalPosition position) {
    if (window_ == nullptr) return false;
    const int s = scale();
    gtk_window_move(window_, toLogical(position.x, s), toLogical(position.y, s));
    return true;
}

bool GtkGeometryWindow::setInnerSize(PhysicalSize size) {
    if (window_ == nullptr) return false;
    const int s = scale();
    const auto fit = [s](uint32_t physical) { return toLogical(std::clamp<double>(physical, 1, kMaxLogicalSize * s), s); };
    gtk_window_resize(window_, std::max(1, fit(size.width)), std::max(1, fit(size.height)));
    return true;
}

bool GtkGeometryWindow::maximize() {
    if (window_ == nullptr) return false;
    gtk_window_maximize(window_);
    return true;
}

bool GtkGeometryWindow::setFullscreen(bool fullscreen) {
    if (window_ == nullptr) return false;
    if (fullscreen) {
        gtk_window_fullscreen(window_);
    } else {
        gtk_window_unfullscreen(window_);
    }
    fullscreenRequested_ = fullscreen;
    return true;
}

bool GtkGeometryWindow::show() {
    if (window_ == nullptr) return false;
    gtk_widget_show(GTK_WIDGET(window_));
    return true;
}

bool GtkGeometryWindow::focus() {
    if (window_ == nullptr) return false;
    gtk_window_present(window_);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Following the window

namespace {

constexpr const char* kAttachmentKey = "lumatrove-geometry-memory";

// Under X11 the window manager answers the restore's requests after the restore has returned,
// so those answers would arrive as ordinary moves and resizes. The window counts as settling
// until it has been mapped and the events that came with the mapping are handled.
constexpr guint kSettleMs = 200;

struct Attachment {
    Attachment(GtkWindow* w, GeometryStore& s, const std::string& label, GeometryFlags f)
        : window(w, label), store(s), flags(f) {}
    ~Attachment() {
        if (syncSource != 0) g_source_remove(syncSource);
        if (settleSource != 0) g_source_remove(settleSource);
    }

    GtkGeometryWindow window;
    GeometryStore& store;
    GeometryFlags flags;
    bool settling = true;
    bool recordedCurrent = false;  // no saved record: the restore recorded the window as it was
    std::optional<PhysicalPosition> lastPosition;
    std::optional<PhysicalSize> lastSize;
    guint syncSource = 0;
    guint settleSource = 0;
};

// Turns GTK's configure and state notifications into moved and resized events, a short while
// after the first of a burst. The window manager reports a new frame and its new frame extents
// separately; reading the position between the two (around maximizing) would record a corner
// that never was.
constexpr guint kSyncDelayMs = 50;

gboolean syncGeometry(gpointer data) {
    auto* a = static_cast<Attachment*>(data);
    a->syncSource = 0;
    if (auto position = a->window.outerPosition(); position && position != a->lastPosition) {
        a->lastPosition = position;
        onWindowMoved(a->store, a->window, a->flags, *position);
    }
    if (auto size = a->window.innerSize(); size && size != a->lastSize) {
        a->lastSize = size;
        onWindowResized(a->store, a->window, a->flags, *size);
    }
    return G_SOURCE_REMOVE;
}

void scheduleSync(Attachment* a) {
    if (a->settling || a->syncSource != 0) return;
    a->syncSource = g_timeout_add(kSyncDelayMs, syncGeometry, a);
}

gboolean endSettling(gpointer data) {
    auto* a = static_cast<Attachment*>(data);
    a->settleSource = 0;
    a->settling = false;
    a->lastPosition = a->window.outerPosition();
    a->lastSize = a->window.innerSize();
    if (a->recordedCurrent) {
        // Before the window was mapped its position was only a request; take the place and size
        // the window manager actually gave it.
        auto it = a->store.records().find(a->window.label());
        if (it != a->store.records().end()) {
            captureGeometry(a->window, it->second, a->flags & (GeometryFlags::Size | GeometryFlags::Position));
        }
    }
    return G_SOURCE_REMOVE;
}

void startSettleTimer(Attachment* a) {
    if (a->settleSource != 0) g_source_remove(a->settleSource);
    a->settleSource = g_timeout_add(kSettleMs, endSettling, a);
}

gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    scheduleSync(static_cast<Attachment*>(data));
    return FALSE;
}

gboolean onWindowState(GtkWidget*, GdkEventWindowState*, gpointer data) {
    scheduleSync(static_cast<Attachment*>(data));
    return FALSE;
}

gboolean onMap(GtkWidget*, GdkEvent*, gpointer data) {
    auto* a = static_cast<Attachment*>(data);
    if (a->settling) startSettleTimer(a);
    return FALSE;
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* a = static_cast<Attachment*>(data);
    onWindowCloseRequested(a->store, a->window, a->flags);
    return FALSE;  // the close goes on
}

}  // namespace

void attachGeometryMemory(GtkWindow* window, GeometryStore& store, const std::string& label, GeometryFlags flags) {
    auto* a = new Attachment(window, store, label, flags);
    g_object_set_data_full(G_OBJECT(window), kAttachmentKey, a,
                           [](gpointer data) { delete static_cast<Attachment*>(data); });

    const bool wasMapped = gtk_widget_get_mapped(GTK_WIDGET(window));
    const auto saved = store.find(label);
    a->recordedCurrent = !saved || saved->isEmpty();
    restoreGeometry(store, a->window, flags);
    // The window is created visible; a record saved as hidden only skips the restore's own show.
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) gtk_widget_show(GTK_WIDGET(window));

    g_signal_connect(window, "configure-event", G_CALLBACK(onConfigure), a);
    g_signal_connect(window, "window-state-event", G_CALLBACK(onWindowState), a);
    g_signal_connect(window, "map-event", G_CALLBACK(onMap), a);
    g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), a);
    // Already on screen: no map to wait for, only the answers to the restore.
    if (wasMapped) startSettleTimer(a);
}

}  // namespace lumatrove
