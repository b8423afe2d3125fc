/*
 * Checks the table of page files compiled into the program and the resolver that maps request
 * addresses to its entries. The table is compared with the page build folder named by
 * LUMATROVE_PAGE_DIR, and its script hash is computed again from the served bytes. The remaining
 * tests send addresses through a resolver, or through assetRequestPath alone to see the path and
 * key it derives. Their expected bodies come from the resolver itself, so they lean on the
 * byte-for-byte comparison with the folder.
 */
#include "host/asset_table.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lumatrove {
namespace {

namespace fs = std::filesystem;

// Gives the first entry in table order whose key has this ending, or null if there is none, so
// callers assert before they use it.
const AssetEntry* entryWithExtension(std::string_view ext) {
    for (const AssetEntry& e : compiledAssetTable().entries) {
        if (e.key.ends_with(ext)) return &e;
    }
    return nullptr;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// just as an empty file does.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Builds the hash in the form a Content-Security-Policy takes, single quotes included.
std::string sha256Source(const std::string& bytes) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    guint8 digest[32];
    // Goes in as the room in the buffer and comes back as the number of bytes written, 32 for
    // SHA-256.
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* b64 = g_base64_encode(digest, length);
    std::string out = std::string("'sha256-") + b64 + "'";
    // GLib allocated the text, so it is released here, after its copy into the string.
    g_free(b64);
    return out;
}

TEST(AssetTable, HoldsEveryFileOfThePageBuildByteForByte) {
    const fs::path pageDir = LUMATROVE_PAGE_DIR;
    std::vector<std::string> files;
    for (const auto& f : fs::recursive_directory_iterator(pageDir)) {
        // Turns a file into its table key: a slash, then the path below the page folder with
        // forward slashes.
        if (f.is_regular_file()) files.push_back("/" + fs::relative(f.path(), pageDir).generic_string());
    }
    // The loop below finds files that the table lacks; the equal counts also rule out entries with
    // no file behind them.
    ASSERT_EQ(files.size(), compiledAssetTable().entries.size());
    AssetResolver resolver(compiledAssetTable());
    for (const std::string& key : files) {
        const ServedAsset served = resolver.resolveAsset(key);
        // The leading slash has to go, because joining an absolute path would replace pageDir. A
        // key missing from the table would be answered with the document and so fail here.
        EXPECT_EQ(served.body, readFile(pageDir / key.substr(1))) << key;
    }
}

TEST(AssetTable, RecordsTheScriptHashOfTheServedBundle) {
    const AssetEntry* script = entryWithExtension(".js");
    ASSERT_NE(script, nullptr);
    const ServedAsset served = AssetResolver(compiledAssetTable()).resolveAsset(std::string(script->key));
    ASSERT_EQ(compiledAssetTable().scriptHashes.size(), 1u);
    EXPECT_EQ(compiledAssetTable().scriptHashes[0], sha256Source(served.body));
    // 8 characters for the opening quote and sha256-, 44 for 32 bytes in base64, and 1 for the
    // closing quote make 53.
    EXPECT_EQ(compiledAssetTable().scriptHashes[0].size(), 53u);
}

TEST(ResolveAsset, RequestsMapToAssetsAndFallBackToTheDocument) {
    const AssetEntry* script = entryWithExtension(".js");
    const AssetEntry* style = entryWithExtension(".css");
    ASSERT_TRUE(script && style);
    const std::string js(script->key), css(style->key);
    // The bare file name lets the cases spell the folder in odd ways. They count on the style
    // sheet lying directly in /assets.
    const std::string cssName = css.substr(css.rfind('/') + 1);
    AssetResolver resolver(compiledAssetTable());
    const std::string document = resolver.resolveAsset("/index.html").body;
    const std::string jsBody = resolver.resolveAsset(js).body;
    const std::string cssBody = resolver.resolveAsset(css).body;
    const std::string icon = resolver.resolveAsset("/favicon.ico").body;

    struct Case {
        std::string uri;
        const std::string* body;
        std::string type;
    };
    const std::vector<Case> cases = {
        {"lumatrove://app/", &document, "text/html"},
        {"lumatrove://app", &document, "text/html"},
        {"lumatrove://app/index.html", &document, "text/html"},
        {"lumatrove://app" + js + "?v=2", &jsBody, "text/javascript"},
        {"lumatrove://app" + js + "#x", &jsBody, "text/javascript"},
        {"lumatrove://app/favicon.ico/", &icon, "image/vnd.microsoft.icon"},
        {"lumatrove://app/%66avicon.ico", &icon, "image/vnd.microsoft.icon"},
        {"lumatrove://app/assets//" + cssName, &cssBody, "text/css"},
        {"lumatrove://app/assets\\" + cssName, &cssBody, "text/css"},
        {"lumatrove://app/./assets/./" + cssName, &cssBody, "text/css"},
        {"lumatrove://app/assets/", &document, "text/html"},
        {"lumatrove://app/settings", &document, "text/html"},
        {"lumatrove://app/a/b/c", &document, "text/html"},
        {"lumatrove://app/missing.png", &document, "text/html"},
        {"lumatrove://app/assets/../index.html", &document, "text/html"},
        {"lumatrove://app/index", &document, "text/html"},  // found as index + ".html": still the document
        {"lumatrove://app/%ff%fe", &document, "text/html"},
        {"lumatrove://app/%", &document, "text/html"},
    };
    for (const Case& c : cases) {
        const ServedAsset served = resolver.resolveAsset(c.uri);
        EXPECT_EQ(served.contentType, c.type) << c.uri;
        // Compared as a boolean so that a failure does not print two whole files.
        EXPECT_TRUE(served.body == *c.body) << c.uri;
    }
}

TEST(ResolveAsset, TriesTheFallbacksInOrder) {
    std::vector<std::pair<std::string, std::string>> tries;
    AssetResolver resolver(compiledAssetTable(), [&](std::string_view missing, std::string_view next) {
        tries.emplace_back(missing, next);
    });
    // The trailing slash is dropped first, so the search starts at /assets. Three misses are
    // reported for four keys tried, and the last key, the document, is found.
    resolver.resolveAsset("lumatrove://app/assets/");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/assets", "/assets.html"}, {"/assets.html", "/assets/index.html"}, {"/assets/index.html", "/index.html"}};
    EXPECT_EQ(tries, expected);
}

TEST(ResolveAsset, DecodesPathsAsUtf8AndRepairsBadSequences) {
    const struct {
        std::string uri;
        // The decoded path without one leading and one trailing slash. Bad UTF-8 becomes one
        // U+FFFD per byte, so %C0%AF gives two.
        std::string path;
        // The key looked up in the table: the path with a slash in front, backslashes turned into
        // slashes and runs of them merged, so /x\\y becomes /x/y. Dot-dot segments stay as they
        // are.
        std::string key;
    } cases[] = {
        {"/%66avicon.ico", "favicon.ico", "/favicon.ico"},
        {"/a%2Fb", "a/b", "/a/b"},
        {"/%E4%BD%A0", "\xE4\xBD\xA0", "/\xE4\xBD\xA0"},
        {"/%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD", "/\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong form
        {"/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"/%zz", "%zz", "/%zz"},
        {"/a/../b", "a/../b", "/a/../b"},
        {"//x\\\\y/", "/x\\\\y", "/x/y"},
        {"", "index.html", "/index.html"},
    };
    for (const auto& c : cases) {
        const AssetRequestPath r = assetRequestPath(c.uri);
        EXPECT_EQ(r.path, c.path) << c.uri;
        EXPECT_EQ(r.key, c.key) << c.uri;
    }
}

TEST(ResolveAsset, ABrokenEntryCountsAsAMiss) {
    const AssetEntry* doc = nullptr;
    for (const AssetEntry& e : compiledAssetTable().entries) {
        if (e.key == "/index.html") doc = &e;
    }
    ASSERT_NE(doc, nullptr);
    static const char garbage[] = "not brotli at all";
    // The small table needs the real document beside the broken entry, as that is what the
    // fallback must find.
    const AssetEntry entries[] = {*doc, {"/broken.js", "text/javascript", garbage, sizeof garbage, 100}};
    const AssetTable table{entries, {}};
    const ServedAsset served = AssetResolver(table).resolveAsset("/broken.js");
    EXPECT_EQ(served.contentType, "text/html");
    EXPECT_EQ(served.body, AssetResolver(table).resolveAsset("/").body);
}

}  // namespace
}  // namespace lumatrove
