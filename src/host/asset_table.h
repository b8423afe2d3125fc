// The page's files compiled into the program, and the lookup that answers the web view's requests
// for the local origin. Nothing is ever read from disk at run time.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumatrove {

struct AssetEntry {
    std::string_view key;          // "/" + path relative to the page build, "/" separators
    std::string_view contentType;  // from the file's extension
    const char* compressed;        // Brotli stream
    std::size_t compressedSize;
    std::size_t servedSize;        // size after decompression
};

struct AssetTable {
    std::span<const AssetEntry> entries;
    std::span<const std::string_view> scriptHashes;  // "'sha256-<base64>'" per script file
};

// The table generated from the page build (tools/asset_packer).
const AssetTable& compiledAssetTable();

struct ServedAsset {
    std::string body;
    std::string contentType;
};

// Constant-time key lookup over a table, with the fallbacks of the single-page origin.
class AssetResolver {
public:
    // Debug-level trace of each failed try (missing key, next fallback); nothing by default.
    using DebugSink = std::function<void(std::string_view missing, std::string_view next)>;

    explicit AssetResolver(const AssetTable& table, DebugSink debug = {});

    // Always finds an asset: in the worst case the document "/index.html".
    ServedAsset resolveAsset(std::string_view requestUri) const;

private:
    bool load(std::string_view key, std::string& body, std::string_view* type) const;
    std::unordered_map<std::string_view, const AssetEntry*> index_;
    DebugSink debug_;
};

// The lookup key for a request URI's path, and the text the fallbacks are formed from.
struct AssetRequestPath {
    std::string key;   // "/" + components joined by "/"
    std::string path;  // the decoded path without its leading "/" ("index.html" for the root)
};
AssetRequestPath assetRequestPath(std::string_view requestUri);

// Joins components separated by runs of "/" or "\", dropping "." (".." stays unresolved).
std::string assetKeyOf(std::string_view path);

}  // namespace lumatrove
