#include "engine/content/nested_decoder.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "engine/content/content_parser.h"

namespace lumatrove {

namespace {

}  // namespace

Document decodeNested(Document document, bool decodeNestedStrings, DiagnosticLog& log) {
    const Value root = document.root();
    if (!decodeNestedStrings || !(root.isArray() || root.isObject())) return document;
    // Depth first without recursion: decoded strings can nest documents inside documents. Each open
    // container gathers its children's new values; a container whose children all stay the same
    // is kept as it is (the tree is never changed in place, so shared subtrees stay intact).
    struct Step {
        Value container;
        std::size_t next;
        std::size_t firstChild;  // where this container's children start in `children`
        bool changed;
    };
    std::vector<Value> children;
    std::vector<Member> scratch;
    std::vector<Step> stack{Step{root, 0, 0, false}};
    Value done;
    for (;;) {
        Step& top = stack.back();
        if (top.next == top.container.childCount()) {
            Value result = top.container;
            if (top.changed) {
                Value* first = children.data() + top.firstChild;
                const std::size_t n = children.size() - top.firstChild;
                if (top.container.isArray()) {
                    result = document.array(first, n);
                } else {
                    // Keys and order stay: the members are rebuilt with their new values.
                    const ObjectView members = top.container.asObject();
                    scratch.assign(members.begin(), members.end());
                    for (std::size_t i = 0; i < n; ++i) scratch[i].setValue(first[i]);
                    result = document.object(scratch.data(), n);
                }
            }
            children.resize(top.firstChild);
            const bool changed = top.changed;
            stack.pop_back();
            if (stack.empty()) {
                done = result;
                break;
            }
            children.push_back(result);
            if (changed) stack.back().changed = true;
            continue;
        }
        const Value member = top.container.child(top.next++);
        if (member.isString()) {
            // A string is read once; what the reading gives is never read again as a string.
            Document decoded = parseContent(member.asString(), log);
            const Value value = decoded.root();
            document.adopt(std::move(decoded));
            // Its reading replaces the string, even when the text comes back as it was.
            top.changed = true;
            if (value.isArray() || value.isObject()) {
                stack.push_back(Step{value, 0, children.size(), false});
            } else {
                children.push_back(value);
            }
        } else if (member.isArray() || member.isObject()) {
            stack.push_back(Step{member, 0, children.size(), false});
        } else {
            children.push_back(member);
        }
    }
    document.setRoot(done);
    return document;
}

}  // namespace lumatrove
