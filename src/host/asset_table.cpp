#include "host/asset_table.h"

#include <brotli/decode.h>

#include <cstdint>

#include "engine/core/text_helpers.h"

namespace lumatrove {
namespace {

// Percent-decodes, then repairs the bytes as UTF-8: every maximal invalid subsequence becomes U+FFFD.
std::string percentDecodeUtf8(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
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

    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        const Utf8Lead lead = utf8LeadOf(c);
        const std::size_t need = static_cast<std::size_t>(lead.continuations);
        const unsigned char lo = lead.firstMin;
        const unsigned char hi = lead.firstMax;
        if (need == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t got = 0;
        while (got < need && j < n) {
            const unsigned char t = s[j];
            const unsigned char min = got == 0 ? lo : 0x80;
            const unsigned char max = got == 0 ? hi : 0xBF;
            if (t < min || t > max) break;
            ++got;
            ++j;
        }
        if (got == need) {
            out.append(bytes, i, need + 1);
        } else {
            out += kReplacement;
        }
        i = j;
    }
    return out;
}

}  // namespace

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
    for (const AssetEntry& entry : table.entries) index_.emplace(entry.key, &entry);
}

bool AssetResolver::load(std::string_view key, std::string& body, std::string_view* type) const {
    const auto found = index_.find(key);
    if (found == index_.end()) return false;
    const AssetEntry& entry = *found->second;
    body.resize(entry.servedSize);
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
    served.body.clear();
    served.contentType = "text/html";
    return served;
}

}  // namespace lumatrove
