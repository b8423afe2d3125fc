/*
 * Builds JSON text from a value tree in one loop with two alternating steps. The first writes the
 * current value and pushes a frame if it is a container with children; the second takes the top
 * frame, writes separator, indentation and any key, and passes the next child back to the first.
 * The stack's size doubles as the indentation depth.
 */
#include "convert/json_writer.h"

#include <cmath>
#include <vector>

#include "convert/number_text.h"
#include "convert/text_helpers.h"

namespace lumatrove {

namespace {

void writeNumber(std::u16string& out, double d) {
    // JSON has no numeral for NaN or the infinities.
    if (!std::isfinite(d)) {
        out.append(u"null");
        return;
    }
    const std::string t = numberTextAscii(d);
    // Widens char by char, which is right only while the text is ASCII.
    out.append(t.begin(), t.end());
}

void newLine(std::u16string& out, std::size_t depth) {
    out.push_back(u'\n');
    out.append(depth * 2, u' ');
}

}  // namespace

std::u16string writeJson(const Value& root) {
    std::u16string out;
    // Open containers with the position of the next child; no recursion however deep the tree.
    struct Frame {
        const Value* container;
        std::size_t next;
    };
    std::vector<Frame> stack;
    const Value* v = &root;
    for (;;) {
        // Write v (a scalar fully, a container's opening).
        switch (v->kind()) {
            case ValueKind::Null: out.append(u"null"); break;
            case ValueKind::Boolean: out.append(v->asBoolean() ? u"true" : u"false"); break;
            case ValueKind::Number: writeNumber(out, v->asNumber()); break;
            case ValueKind::String: appendJsonString(out, v->asString()); break;
            case ValueKind::Array:
                // Empty containers get no frame, so a closing bracket on its own line always
                // follows a child.
                if (v->asArray().empty()) {
                    out.append(u"[]");
                } else {
                    out.push_back(u'[');
                    stack.push_back(Frame{v, 0});
                }
                break;
            case ValueKind::Object:
                if (v->asObject().empty()) {
                    out.append(u"{}");
                } else {
                    out.push_back(u'{');
                    stack.push_back(Frame{v, 0});
                }
                break;
        }
        // Find the next value to write, closing finished containers.
        v = nullptr;
        while (!stack.empty()) {
            Frame& f = stack.back();
            // Kept in a local because pop_back() ends the life of f before the bracket is chosen.
            const bool isArray = f.container->isArray();
            const std::size_t size = isArray ? f.container->asArray().size() : f.container->asObject().size();
            if (f.next < size) {
                if (f.next > 0) out.push_back(u',');
                newLine(out, stack.size());
                if (isArray) {
                    v = &f.container->asArray()[f.next];
                } else {
                    const auto& m = f.container->asObject().at(f.next);
                    appendJsonString(out, m.key());
                    out.append(u": ");
                    v = &m.value();
                }
                // Advance before leaving, so that the return to this frame, after the child's
                // whole subtree, finds the next sibling.
                ++f.next;
                break;
            }
            stack.pop_back();
            // After the pop the size is the container's own depth: [1] gives "[", "  1" at depth
            // 1, then "]" at depth 0.
            newLine(out, stack.size());
            out.push_back(isArray ? u']' : u'}');
        }
        if (!v) break;
    }
    return out;
}

}  // namespace lumatrove
