// A compact, exact text of a value tree for the XML tests: strings in double quotes (with \" and
// \\ escaped), numbers as NumberText, objects and arrays without spaces, keys in key order.
#pragma once

#include <string>
#include <vector>

#include "engine/core/number_text.h"
#include "engine/core/text_helpers.h"
#include "engine/core/value_tree.h"

namespace lumatrove::testing_xml {

inline void appendQuoted(std::u16string_view s, std::string& out) {
    out.push_back('"');
    for (char16_t c : s) {
        if (c == u'"' || c == u'\\') out.push_back('\\');
        if (c == u'\n') {
            out += "\\n";
            continue;
        }
        out += toUtf8(std::u16string_view(&c, 1));
    }
    out.push_back('"');
}

// Iterative, so deep trees are fine.
inline std::string compact(const Value& root) {
    std::string out;
    struct Item {
        const Value* value;
        const Member* member;  // its key is written before the value when set
        bool close;                 // writes the closing bracket of `value`
        bool comma;
    };
    std::vector<Item> stack{{&root, nullptr, false, false}};
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        if (item.close) {
            out.push_back(item.value->isArray() ? ']' : '}');
            continue;
        }
        if (item.comma) out.push_back(',');
        if (item.member) {
            appendQuoted(item.member->key(), out);
            out.push_back(':');
        }
        const Value& v = *item.value;
        switch (v.kind()) {
            case ValueKind::Null: out += "null"; break;
            case ValueKind::Boolean: out += v.asBoolean() ? "true" : "false"; break;
            case ValueKind::Number: out += numberTextAscii(v.asNumber()); break;
            case ValueKind::String: appendQuoted(v.asString(), out); break;
            case ValueKind::Array: {
                out.push_back('[');
                stack.push_back({&v, nullptr, true, false});
                const auto a = v.asArray();
                for (std::size_t i = a.size(); i-- > 0;) stack.push_back({&a[i], nullptr, false, i > 0});
                break;
            }
            case ValueKind::Object: {
                out.push_back('{');
                stack.push_back({&v, nullptr, true, false});
                const ObjectView o = v.asObject();
                for (std::size_t i = o.size(); i-- > 0;) {
                    const auto& m = o.at(i);
                    stack.push_back({&m.value(), &m, false, i > 0});
                }
                break;
            }
        }
    }
    return out;
}

}  // namespace lumatrove::testing_xml
