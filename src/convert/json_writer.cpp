#include "convert/json_writer.h"

#include <cmath>
#include <vector>

#include "convert/number_text.h"

namespace lumatrove {

namespace {

constexpr char16_t kHex[] = u"0123456789abcdef";

void writeEscapedUnit(std::u16string& out, char16_t c) {
    const char16_t esc[6] = {u'\\', u'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF],
                             kHex[c & 0xF]};
    out.append(esc, 6);
}

void writeString(std::u16string& out, std::u16string_view s) {
    out.push_back(u'"');
    const std::size_t n = s.size();
    std::size_t run = 0;  // start of the pending run of units written as they are
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c >= 0x20 && c != u'"' && c != u'\\' && (c < 0xD800 || c > 0xDFFF)) continue;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            ++i;  // a proper pair stays as it is
            continue;
        }
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case u'"': out.append(u"\\\""); break;
            case u'\\': out.append(u"\\\\"); break;
            case u'\b': out.append(u"\\b"); break;
            case u'\t': out.append(u"\\t"); break;
            case u'\n': out.append(u"\\n"); break;
            case u'\f': out.append(u"\\f"); break;
            case u'\r': out.append(u"\\r"); break;
            default: writeEscapedUnit(out, c); break;  // other controls and lone surrogates
        }
    }
    out.append(s.data() + run, n - run);
    out.push_back(u'"');
}

void writeNumber(std::u16string& out, double d) {
    if (!std::isfinite(d)) {
        out.append(u"null");
        return;
    }
    const std::string t = numberTextAscii(d);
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
            case ValueKind::String: writeString(out, v->asString()); break;
            case ValueKind::Array:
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
            const bool isArray = f.container->isArray();
            const std::size_t size = isArray ? f.container->asArray().size() : f.container->asObject().size();
            if (f.next < size) {
                if (f.next > 0) out.push_back(u',');
                newLine(out, stack.size());
                if (isArray) {
                    v = &f.container->asArray()[f.next];
                } else {
                    const auto& m = f.container->asObject().at(f.next);
                    writeString(out, m.key());
                    out.append(u": ");
                    v = &m.value();
                }
                ++f.next;
                break;
            }
            stack.pop_back();
            newLine(out, stack.size());
            out.push_back(isArray ? u']' : u'}');
        }
        if (!v) break;
    }
    return out;
}

}  // namespace lumatrove
