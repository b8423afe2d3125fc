/*
 * Answers a request URI with a decompressed asset from the table. The URI is reduced to a decoded
 * path and a normalized key, then up to four keys are tried in turn until one loads. The index
 * keeps views and pointers into the table's entries, so these must outlive the resolver.
 */
#include "host/asset_table.h"

#include <brotli/decode.h>

#include <cstdint>

#include "engine/core/text_helpers.h"

namespace lumatrove {
namespace {

// Percent-decodes, then repairs the bytes as UTF-8.
std::string percentDecodeUtf8(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be present and valid, otherwise the "%" stays as text. One pass only:
        // "%2541" becomes "%41" and is not decoded again.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexDigitValue(static_cast<unsigned char>(text[i + 1]));
            const int lo = hexDigitValue(static_cast<unsigned char>(text[i + 2]));
            if (hi >= 0 && lo >= 0) {
                bytes.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }

    // Every maximal invalid subsequence becomes U+FFFD, as the engine reads UTF-8 everywhere.
    return toUtf8(fromUtf8(bytes));
}

}  // namespace

// "js//.\app.js" becomes "/js/app.js"; a path with no components left becomes "/".
std::string assetKeyOf(std::string_view path) {
    std::string key;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && (path[i] == '/' || path[i] == '\\')) ++i;
        std::size_t end = i;
        while (end < path.size() && path[end] != '/' && path[end] != '\\') ++end;
        if (end > i) {
            const std::string_view component = path.substr(i, end - i);
            if (component != ".") {
                key += '/';
                key += component;
            }
        }
        i = end;
    }
    return key.empty() ? std::string("/") : key;
}

AssetRequestPath assetRequestPath(std::string_view uri) {
    // The query and the fragment play no part.
    uri = uri.substr(0, uri.find_first_of("?#"));
    // The path starts at the first "/" after the origin.
    std::string_view path;
    if (const std::size_t scheme = uri.find("://"); scheme != std::string_view::npos) {
        // Searching past "://" keeps its own slashes from being taken for the path's start.
        const std::size_t slash = uri.find('/', scheme + 3);
        path = slash == std::string_view::npos ? std::string_view() : uri.substr(slash);
    } else {
        const std::size_t slash = uri.find('/');
        path = slash == std::string_view::npos ? std::string_view() : uri.substr(slash);
    }
    // One trailing "/" goes.
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // Percent-decoding as UTF-8.
    std::string decoded = percentDecodeUtf8(path);
    // The root is the document; otherwise the leading character goes.
    if (decoded.empty()) {
        decoded = "index.html";
    } else {
        decoded.erase(0, 1);
    }
    // The key.
    return AssetRequestPath{assetKeyOf(decoded), decoded};
}

AssetResolver::AssetResolver(const AssetTable& table, DebugSink debug) : debug_(std::move(debug)) {
    // On duplicate keys the first entry wins, as emplace leaves an existing one alone.
    for (const AssetEntry& entry : table.entries) index_.emplace(entry.key, &entry);
}

// A failed decompression counts as a miss, like an absent key, but may leave bytes in body. The
// type is set on success only, and may be null when not wanted.
bool AssetResolver::load(std::string_view key, std::string& body, std::string_view* type) const {
    const auto found = index_.find(key);
    if (found == index_.end()) return false;
    const AssetEntry& entry = *found->second;
    body.resize(entry.servedSize);
    // Holds the buffer's capacity going in and the number of bytes produced coming out, so a
    // stream shorter than the recorded size is rejected too.
    std::size_t decodedSize = entry.servedSize;
    const BrotliDecoderResult result = BrotliDecoderDecompress(
        entry.compressedSize, reinterpret_cast<const std::uint8_t*>(entry.compressed), &decodedSize,
        reinterpret_cast<std::uint8_t*>(body.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != entry.servedSize) return false;
    if (type) *type = entry.contentType;
    return true;
}

ServedAsset AssetResolver::resolveAsset(std::string_view requestUri) const {
    const AssetRequestPath request = assetRequestPath(requestUri);
    // For "/about" the tries are "/about", "/about.html", "/about/index.html" and "/index.html".
    const std::string tries[] = {request.key, assetKeyOf(request.path + ".html"),
                                 assetKeyOf(request.path + "/index.html"), "/index.html"};
    ServedAsset served;
    for (std::size_t i = 0; i < std::size(tries); ++i) {
        std::string_view type;
        if (load(tries[i], served.body, &type)) {
            // A fallback answer is the document, whatever the requested extension.
            served.contentType = i == 0 ? std::string(type) : std::string("text/html");
            return served;
        }
        if (debug_ && i + 1 < std::size(tries)) debug_(tries[i], tries[i + 1]);
    }
    // Reached when no try loads; clearing drops what a failed decompression left, so the answer is
    // an empty page.
    served.body.clear();
    served.contentType = "text/html";
    return served;
}

}  // namespace lumatrove
