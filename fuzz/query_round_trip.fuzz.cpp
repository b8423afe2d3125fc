// Query round trip: pairs written as a query ("?k=v&k2=v2", values percent-encoded as UTF-8 with
// either hex case) read back through parseQuery to the same pairs: each key once, at its first
// place, a repeated key's values in an array in order, index keys ("0", "7") first as in every
// object. Keys are read verbatim, so they are written as they are (without "&" and "="), and the
// text before the "?" holds no "?" (the query starts at the first "?" that a pair follows).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/json/json_writer.h"
#include "engine/query/query_reader.h"
#include "engine/core/text_helpers.h"
#include "tree_compare.h"

namespace {

using namespace lumatrove;

// Characters pairs are built from: the ones a query treats specially, non-ASCII and astral ones.
const char16_t* const kValuePieces[] = {
    u"a", u"Z", u"0", u"9", u"-", u"_", u".", u"~", u" ", u"+", u"%", u"&", u"=", u"?", u"#", u"/", u":", u"@", u"\"",
    u"\u00E9", u"\u4F60", u"\U0001F600", u"\u0000", u"\u007F", u"\uFFFD", u"\u2028", u"%41", u"%zz",
};
const char16_t* const kKeyPieces[] = {
    u"a", u"b", u"k", u"0", u"7", u"10", u"-1", u"?", u"%", u"%41", u"+", u" ", u"#", u"\u00E9", u"\U0001F600", u"\xD800", u"[]",
};

std::u16string percentEncode(std::u16string_view value, bool upper) {
    static const char kUpper[] = "0123456789ABCDEF";
    static const char kLower[] = "0123456789abcdef";
    const char* hex = upper ? kUpper : kLower;
    std::u16string out;
    for (unsigned char b : toUtf8(value)) {
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                           b == '_' || b == '.' || b == '~';
        if (plain) {
            out.push_back(b);
        } else {
            out.push_back(u'%');
            out.push_back(static_cast<char16_t>(hex[b >> 4]));
            out.push_back(static_cast<char16_t>(hex[b & 15]));
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* p = data;
    const std::uint8_t* end = data + size;
    auto take = [&]() -> unsigned { return p < end ? *p++ : 0u; };
    auto build = [&](const char16_t* const* pieces, std::size_t count, unsigned maxPieces) {
        std::u16string s;
        const unsigned n = take() % maxPieces;
        for (unsigned k = 0; k < n; ++k) s += pieces[take() % count];
        return s;
    };
    const unsigned header = take();
    const std::u16string prefix[] = {u"", u"https://example.com/p", u"x#y", u"/find"};
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    std::u16string query = prefix[header % 4] + u"?";
    const bool upper = header & 4;
    const unsigned count = 1 + (header >> 3) % 8;
    for (unsigned i = 0; i < count; ++i) {
        std::u16string key;
        const unsigned pick = take();
        if (!pairs.empty() && pick % 4 == 0) {
            key = pairs[pick / 4 % pairs.size()].first;  // a repeated key
        } else {
            key = build(kKeyPieces, sizeof kKeyPieces / sizeof *kKeyPieces, 4);
            if (key.empty()) key = u"k";
        }
        std::u16string value = build(kValuePieces, sizeof kValuePieces / sizeof *kValuePieces, 10);
        if (i > 0) query += u'&';
        query += key + u"=" + percentEncode(value, upper);
        pairs.emplace_back(std::move(key), std::move(value));
    }

    // What the query must read as: keys at their first place, repeats gathered.
    std::vector<std::pair<std::u16string, std::vector<std::u16string>>> expected;
    for (const auto& pair : pairs) {
        auto found = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == pair.first; });
        if (found == expected.end()) expected.push_back({pair.first, {pair.second}});
        else found->second.push_back(pair.second);
    }
    std::stable_partition(expected.begin(), expected.end(), [](const auto& e) { return isArrayIndexKey(e.first); });
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        std::uint32_t i = 0, j = 0;
        const bool ai = isArrayIndexKey(a.first, &i), bj = isArrayIndexKey(b.first, &j);
        return ai && bj && i < j;
    });

    const ParseResult read = parseQuery(query);
    if (!read.ok || !read.value.root().isObject()) fuzz::propertyFailed("the written query does not read", query, fromUtf8(read.error));
    const ObjectView object = read.value.root().asObject();
    bool same = object.size() == expected.size();
    for (std::size_t i = 0; same && i < expected.size(); ++i) {
        const Value& v = object[i].value();
        const auto& values = expected[i].second;
        same = object[i].key() == expected[i].first;
        if (!same) break;
        if (values.size() == 1) {
            same = v.isString() && v.asString() == values[0];
        } else {
            same = v.isArray() && v.asArray().size() == values.size();
            for (std::size_t k = 0; same && k < values.size(); ++k) same = v.asArray()[k].isString() && v.asArray()[k].asString() == values[k];
        }
    }
    if (!same) fuzz::propertyFailed("the query read back to other pairs (query, then reading)", query, writeJson(read.value));
    return 0;
}
