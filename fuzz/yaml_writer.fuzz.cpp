// writeYaml's contract: our YAML reader reads its output back to the same tree, key order, -0,
// NaN and lone surrogates included, at every indent; and the output is valid UTF-8.
// The trees come from the input in one of three ways: built from a small byte program (a JSON text
// with every string unit escaped, so any code unit and the texts a YAML reader treats specially
// are reached quickly), or the input read as JSON, or read as YAML.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/json/json_reader.h"
#include "engine/core/number_text.h"
#include "engine/core/text_helpers.h"
#include "engine/yaml/yaml_reader.h"
#include "engine/yaml/yaml_writer.h"
#include "fuzz_input.h"

namespace {

using namespace lumatrove;

// Pieces of text that decide how YAML reads a scalar.
const char16_t* const kPieces[] = {
    u"true", u"null", u"~", u"yes", u"Off", u"0x1F", u"0o17", u"1e3", u".5", u".inf", u"-.NaN", u"1_0", u"1:30",
    u": ", u":", u" #", u"#", u"- ", u"-", u"? ", u"?", u"...", u"---", u"<<", u"=", u"'", u"\"", u"\\", u"|",
    u">", u"&a", u"*a", u"!", u"%", u"@", u"`", u"[", u"]", u"{", u"}", u",", u" ", u"  ", u"\t", u"\n", u"\r",
    u"\r\n", u"\u0085", u"\u00A0", u"\u2028", u"\u3000", u"\uFEFF", u"\uFFFF", u"\xD800", u"\xDC00",
    u"\U0001F600", u"\u4F60", u"\x7F", u"\x01", u"0", u"-0", u"+1", u"a",
};
constexpr std::size_t kPieceCount = sizeof kPieces / sizeof kPieces[0];

void appendJsonString(std::u16string& json, const std::u16string& s) {
    static const char16_t kHex[] = u"0123456789abcdef";
    json.push_back(u'"');
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
            json.push_back(c);
        } else {
            json += u"\\u";
            for (int shift = 12; shift >= 0; shift -= 4) json.push_back(kHex[(c >> shift) & 0xF]);
        }
    }
    json.push_back(u'"');
}

// A JSON text built from the bytes: each byte's top bits pick a step.
std::u16string buildJson(const std::uint8_t* p, const std::uint8_t* end) {
    std::u16string json;
    std::vector<bool> stack;  // true for an object; objects alternate key and value
    std::vector<bool> expectKey;
    std::vector<std::size_t> counts;
    auto take = [&]() -> unsigned { return p < end ? *p++ : 0u; };
    auto readString = [&]() {
        std::u16string s;
        const unsigned n = take() % 12;
        for (unsigned k = 0; k < n; ++k) {
            const unsigned b = take();
            if (b < 0x60) {
                s.push_back(static_cast<char16_t>(0x20 + b));  // printable ASCII
            } else if (b < 0xF0) {
                s += kPieces[(b - 0x60) % kPieceCount];
            } else {
                const unsigned hi = take();
                s.push_back(static_cast<char16_t>(hi << 8 | take()));
            }
        }
        return s;
    };
    auto beforeItem = [&]() {
        if (stack.empty()) return;
        if (counts.back()++ > 0) json.push_back(u',');
        if (stack.back()) {
            appendJsonString(json, readString());
            json.push_back(u':');
        }
    };
    bool rootDone = false;
    while (p < end && !rootDone) {
        const unsigned op = take() % 9;
        if (op == 8) {  // close
            if (stack.empty()) break;
            json.push_back(stack.back() ? u'}' : u']');
            stack.pop_back();
            counts.pop_back();
            if (stack.empty()) rootDone = true;
            continue;
        }
        beforeItem();
        switch (op) {
            case 0: json += u"null"; break;
            case 1: json += (take() & 1) ? u"true" : u"false"; break;
            case 2: {
                std::uint64_t bits = 0;
                for (int k = 0; k < 8; ++k) bits = bits << 8 | take();
                double d;
                std::memcpy(&d, &bits, sizeof d);
                if (std::isnan(d)) d = 0.5;
                json += std::isinf(d) ? (d > 0 ? u"1e400" : u"-1e400") : (std::signbit(d) && d == 0 ? u"-0" : NumberText(d));
                break;
            }
            case 3:
            case 4:
            case 5: appendJsonString(json, readString()); break;
            case 6:
            case 7:
                json.push_back(op == 7 ? u'{' : u'[');
                stack.push_back(op == 7);
                counts.push_back(0);
                continue;
        }
        if (stack.empty()) rootDone = true;
    }
    if (json.empty()) json = u"null";
    while (!stack.empty()) {
        json.push_back(stack.back() ? u'}' : u']');
        stack.pop_back();
    }
    return json;
}

// The same tree, order included; NaN equals NaN and -0 differs from 0.
bool sameTree(const Value& a, const Value& b) {
    std::vector<std::pair<const Value*, const Value*>> todo{{&a, &b}};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (x->kind() != y->kind()) return false;
        switch (x->kind()) {
            case ValueKind::Null: break;
            case ValueKind::Boolean:
                if (x->asBoolean() != y->asBoolean()) return false;
                break;
            case ValueKind::Number: {
                const double m = x->asNumber(), n = y->asNumber();
                if (std::isnan(m) || std::isnan(n)) {
                    if (std::isnan(m) != std::isnan(n)) return false;
                } else if (m != n || std::signbit(m) != std::signbit(n)) {
                    return false;
                }
                break;
            }
            case ValueKind::String:
                if (x->asString() != y->asString()) return false;
                break;
            case ValueKind::Array:
                if (x->asArray().size() != y->asArray().size()) return false;
                for (std::size_t i = 0; i < x->asArray().size(); ++i) todo.push_back({&x->asArray()[i], &y->asArray()[i]});
                break;
            case ValueKind::Object:
                if (x->asObject().size() != y->asObject().size()) return false;
                for (std::size_t i = 0; i < x->asObject().size(); ++i) {
                    const auto& m = x->asObject().at(i);
                    const auto& n = y->asObject().at(i);
                    if (m.key() != n.key()) return false;
                    todo.push_back({&m.value(), &n.value()});
                }
                break;
        }
    }
    return true;
}

std::size_t depthOf(const Value& root) {
    std::size_t deepest = 0;
    std::vector<std::pair<const Value*, std::size_t>> todo{{&root, 0}};
    while (!todo.empty()) {
        const Value* v = todo.back().first;
        const std::size_t d = todo.back().second;
        todo.pop_back();
        if (!v->isArray() && !v->isObject()) continue;
        if (d + 1 > deepest) deepest = d + 1;
        if (v->isArray()) {
            for (const Value& item : v->asArray()) todo.push_back({&item, d + 1});
        } else {
            v->asObject().forEach([&](std::u16string_view, const Value& item) { todo.push_back({&item, d + 1}); });
        }
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int indent = 1 + data[0] % 8;
    Document tree;
    switch ((data[0] >> 3) % 4) {
        case 0:
        case 1: {
            ParseResult r = parseJson(buildJson(data + 1, data + size));
            if (!r.ok) return 0;  // nesting beyond the JSON reader's bound
            tree = std::move(r.value);
            break;
        }
        case 2: {
            ParseResult r = parseJson(fuzz::textFromFuzzInput(data + 1, size - 1));
            if (!r.ok) return 0;
            tree = std::move(r.value);
            break;
        }
        default: {
            YamlReading r = readYaml(fuzz::textFromFuzzInput(data + 1, size - 1));
            if (!r.ok) return 0;
            tree = std::move(r.value);
            break;
        }
    }
    StringUtf8Writer out;
    std::string error;
    if (!writeYaml(tree, out, YamlStyle{indent}, error)) {
        if (depthOf(tree) <= kMaxYamlNesting) std::abort();  // refused a tree it could write
        return 0;
    }
    const std::string& yaml = out.text();
    const std::u16string text = fromUtf8(yaml);
    if (toUtf8(text) != yaml) std::abort();  // not valid UTF-8
    const YamlReading back = readYaml(text);
    if (!back.ok) std::abort();
    if (!sameTree(tree, back.value)) std::abort();
    return 0;
}
