#include "convert/nested_decoder.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "convert/content_parser.h"

namespace lumatrove {

namespace {

std::size_t childCount(const Value& v) { return v.isArray() ? v.asArray().size() : v.asObject().size(); }

Value& child(Value& v, std::size_t i) { return v.isArray() ? v.asArray()[i] : v.asObject().at(i).second; }

}  // namespace

Value decodeNested(Value value, bool enhanced, DiagnosticLog& log) {
    if (!enhanced || !(value.isArray() || value.isObject())) return value;
    // Depth first without recursion: decoded strings can nest documents inside documents.
    struct Step {
        Value* container;
        std::size_t next;
    };
    std::vector<Step> stack{Step{&value, 0}};
    while (!stack.empty()) {
        Step& top = stack.back();
        if (top.next == childCount(*top.container)) {
            stack.pop_back();
            continue;
        }
        Value& member = child(*top.container, top.next++);
        if (member.isString()) {
            // A string is read once; what the reading gives is never read again as a string.
            Value decoded = parseContent(member.asString(), log);
            member = std::move(decoded);
            if (member.isArray() || member.isObject()) stack.push_back(Step{&member, 0});
        } else if (member.isArray() || member.isObject()) {
            stack.push_back(Step{&member, 0});
        }
    }
    return value;
}

}  // namespace lumatrove
