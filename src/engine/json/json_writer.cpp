#include "engine/json/json_writer.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "engine/core/number_text.h"
#include "engine/core/text_helpers.h"

namespace lumatrove {

namespace {

// The two outputs of the one writer below: a UTF-16 text, or the buffered UTF-8 writer.
struct Utf16Out {
    std::u16string& text;
    void put(char c) { text.push_back(static_cast<char16_t>(c)); }
    void ascii(std::string_view a) { text.append(a.begin(), a.end()); }
    void units(std::u16string_view u) { text.append(u); }
    void spaces(std::size_t n) { text.append(n, u' '); }
};

struct Utf8Out {
    Utf8Writer& out;
    void put(char c) { out.put(c); }
    void ascii(std::string_view a) { out.put(a); }
    void units(std::u16string_view u) { out.putUtf16(u); }
    void spaces(std::size_t n) { out.putSpaces(n); }
};

template <typename Out>
void writeNumber(Out& out, double d) {
    if (!std::isfinite(d)) {
        out.ascii("null");
        return;
    }
    // Whole numbers of up to 15 digits are the common case and need no shortest-digits search.
    if (d == std::trunc(d) && std::fabs(d) < 1e15 && !(d == 0 && std::signbit(d))) {
        char buf[24];
        char* e = buf + sizeof buf;
        char* p = e;
        const long long v = static_cast<long long>(d);
        const bool negative = v < 0;
        unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        do {
            *--p = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (negative) *--p = '-';
        out.ascii(std::string_view(p, static_cast<std::size_t>(e - p)));
        return;
    }
    out.ascii(numberTextAscii(d));
}

template <typename Out>
void writeTree(const Value& root, Out& out, const JsonLayout& layout) {
    const bool lines = !layout.compact;
    const std::size_t step = layout.compact ? 0 : static_cast<std::size_t>(layout.indent);
    const std::string_view colon = layout.compact ? ":" : ": ";
    // Open containers with the position of the next child; no recursion however deep the tree.
    struct Frame {
        const Value* container;
        std::size_t next;
        std::size_t size;
        bool isArray;
    };
    std::vector<Frame> stack;
    const Value* v = &root;
    for (;;) {
        // Write v (a scalar fully, a container's opening).
        switch (v->kind()) {
            case ValueKind::Null: out.ascii("null"); break;
            case ValueKind::Boolean: out.ascii(v->asBoolean() ? "true" : "false"); break;
            case ValueKind::Number: writeNumber(out, v->asNumber()); break;
            case ValueKind::String: writeJsonString(out, v->asString()); break;
            case ValueKind::Array:
            case ValueKind::Object: {
                const bool isArray = v->isArray();
                const std::size_t size = isArray ? v->asArray().size() : v->asObject().size();
                if (size == 0) {
                    out.ascii(isArray ? "[]" : "{}");
                } else {
                    out.put(isArray ? '[' : '{');
                    stack.push_back(Frame{v, 0, size, isArray});
                }
                break;
            }
        }
        // Find the next value to write, closing finished containers.
        v = nullptr;
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next < f.size) {
                if (f.next > 0) out.put(',');
                if (lines) {
                    out.put('\n');
                    out.spaces(stack.size() * step);
                }
                if (f.isArray) {
                    v = &f.container->asArray()[f.next];
                } else {
                    const Member& m = f.container->asObject()[f.next];
                    writeJsonString(out, m.key());
                    out.ascii(colon);
                    v = &m.value();
                }
                ++f.next;
                break;
            }
            const bool isArray = f.isArray;
            stack.pop_back();
            if (lines) {
                out.put('\n');
                out.spaces(stack.size() * step);
            }
            out.put(isArray ? ']' : '}');
        }
        if (!v) break;
    }
}

}  // namespace

std::u16string writeJson(const Value& root) {
    std::u16string text;
    Utf16Out out{text};
    writeTree(root, out, JsonLayout{});
    return text;
}

void writeJson(const Value& root, Utf8Writer& out, const JsonLayout& layout) {
    Utf8Out sink{out};
    writeTree(root, sink, layout);
}

}  // namespace lumatrove
