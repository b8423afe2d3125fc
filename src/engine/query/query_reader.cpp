#include "engine/query/query_reader.h"

#include <string>

#include "engine/core/text_helpers.h"

namespace lumatrove {

namespace {

inline bool isPairBreak(char16_t c) noexcept { return c == u'&' || c == u'='; }

// The byte of the escape "%XY" at `at`, or -1 when no escape stands there.
int escapedByte(std::u16string_view in, std::size_t at) noexcept {
    if (at + 3 > in.size()) return -1;
    if (in[at] != u'%') return -1;
    const int h = hexDigitValue(in[at + 1]);
    const int l = hexDigitValue(in[at + 2]);
    return (h < 0 || l < 0) ? -1 : (h << 4) | l;
}

// Decodes one value. Escaped bytes are gathered into UTF-8 sequences, which must be complete,
// shortest-form and free of surrogates; anything else fails the value.
bool percentDecode(std::u16string_view in, std::u16string& out, std::string& error) {
    out.clear();
    out.reserve(in.size());
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        if (in[i] != u'%') {
            out.push_back(in[i]);
            ++i;
            continue;
        }
        const int b0 = escapedByte(in, i);
        if (b0 < 0) {
            error = "malformed percent escape";
            return false;
        }
        i += 3;
        if (b0 < 0x80) {
            out.push_back(static_cast<char16_t>(b0));
            continue;
        }
        const Utf8Lead lead = utf8LeadOf(static_cast<unsigned char>(b0));
        if (lead.continuations == 0) {
            error = "percent escapes are not valid UTF-8";
            return false;
        }
        std::uint32_t cp = lead.bits;
        const int need = lead.continuations;
        const int lo = lead.firstMin;
        const int hi = lead.firstMax;
        for (int k = 0; k < need; ++k) {
            if (i < n && in[i] == u'%' && escapedByte(in, i) < 0) {
                error = "malformed percent escape";
                return false;
            }
            const int b = i < n ? escapedByte(in, i) : -1;
            if (b < (k == 0 ? lo : 0x80) || b > (k == 0 ? hi : 0xBF)) {
                error = "percent escapes are not valid UTF-8";
                return false;
            }
            cp = (cp << 6) | static_cast<std::uint32_t>(b & 0x3F);
            i += 3;
        }
        appendUtf16(out, cp);
    }
    return true;
}

// Length of the pair starting at `at` (key, "=", value), or 0 when no pair starts there.
std::size_t pairLength(std::u16string_view text, std::size_t at, std::size_t* eq) noexcept {
    std::size_t i = at;
    while (i < text.size() && !isPairBreak(text[i])) ++i;
    if (i == at || i >= text.size() || text[i] != u'=') return 0;
    *eq = i;
    ++i;
    while (i < text.size() && !isPairBreak(text[i])) ++i;
    return i - at;
}

}  // namespace

std::size_t findQueryStart(std::u16string_view text) noexcept {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (text[i] != u'?') {
            ++i;
            continue;
        }
        // The key run after this "?" ends at the first "&" or "=". Any later "?" inside that run
        // ends at the same place, so a failed run is skipped whole.
        std::size_t j = i + 1;
        while (j < n && !isPairBreak(text[j])) ++j;
        if (j > i + 1 && j < n && text[j] == u'=') return i;
        i = j;
    }
    return std::u16string_view::npos;
}

ParseResult parseQuery(std::u16string_view text) {
    const std::size_t start = findQueryStart(text);
    if (start == std::u16string_view::npos) return ParseResult::failure("query format");
    Document doc;
    ObjectBuilder members;
    std::u16string decoded;
    std::string error;
    std::size_t at = start + 1;
    for (;;) {
        std::size_t eq = 0;
        const std::size_t len = pairLength(text, at, &eq);
        if (len == 0) break;
        const std::u16string_view key = text.substr(at, eq - at);
        const std::u16string_view raw = text.substr(eq + 1, at + len - eq - 1);
        if (!percentDecode(raw, decoded, error)) {
            return ParseResult::failure(error + " in the value of \"" + toUtf8(key) + "\"");
        }
        if (Value* existing = members.find(key)) {
            if (existing->isArray()) {
                *existing = doc.append(*existing, doc.string(decoded));
            } else {
                const Value both[2] = {*existing, doc.string(decoded)};
                *existing = doc.array(both, 2);
            }
        } else {
            members.set(doc, key, doc.string(decoded));
        }
        at += len;
        if (at >= text.size() || text[at] != u'&') break;
        ++at;
    }
    doc.setRoot(doc.object(members));
    return ParseResult::success(std::move(doc));
}

}  // namespace lumatrove
