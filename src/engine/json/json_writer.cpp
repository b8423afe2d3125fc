#include "engine/json/json_writer.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/core/number_text.h"
#include "engine/core/text_helpers.h"

namespace lumatrove {

namespace {

// The two outputs of the one writer below: a UTF-16 text, or the buffered UTF-8 writer. The UTF-16
// text is sized first (see LengthOut), so the writer stores through a bare pointer: appending to the
// string checked its capacity at every token, and appending ASCII made a temporary UTF-16 copy.
struct Utf16Out {
    char16_t* at;
    void put(char c) { *at++ = static_cast<char16_t>(c); }
    void ascii(std::string_view a) {
        for (const char c : a) *at++ = static_cast<char16_t>(c);
    }
    void units(std::u16string_view u) {
        std::memcpy(at, u.data(), u.size() * sizeof(char16_t));
        at += u.size();
    }
    void spaces(std::size_t n) { at = std::fill_n(at, n, u' '); }
};

// Counts what the writer would write, so that the text is made at its final size: grown by doubling,
// a large one would be held twice over while it moves, in the page's memory that never shrinks.
struct LengthOut {
    std::size_t length = 0;
    void put(char) { ++length; }
    void ascii(std::string_view a) { length += a.size(); }
    void units(std::u16string_view u) { length += u.size(); }
    void spaces(std::size_t n) { length += n; }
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

// Plain is the common layout (spaces, the tree's key order, no colours) and has no branches for
// the others.
template <bool Plain, typename Out>
void writeTree(const Value& root, Out& out, const JsonLayout& layout) {
    const bool lines = !layout.compact;
    const std::size_t step = layout.compact ? 0 : Plain || !layout.tabs ? static_cast<std::size_t>(layout.indent) : 1;
    const std::string_view colon = layout.compact ? ":" : ": ";
    const JsonColours* colours = Plain ? nullptr : layout.colours;
    const bool sorted = !Plain && layout.sortKeys;
    // A token in its colour.
    auto open = [&](std::string_view colour) {
        if (!Plain && colours) out.ascii(colour);
    };
    auto close = [&]() {
        if (!Plain && colours) out.ascii(colours->reset);
    };
    auto indent = [&](std::size_t levels) {
        if (!Plain && layout.tabs) {
            for (std::size_t k = 0; k < levels; ++k) out.put('\t');
        } else {
            out.spaces(levels * step);
        }
    };
    auto punctuation = [&](char c) {
        open(colours ? colours->punctuation : std::string_view());
        out.put(c);
        close();
    };
    // Open containers with the position of the next child; no recursion however deep the tree.
    struct Frame {
        const Value* container;
        std::size_t next;
        std::size_t size;
        bool isArray;
    };
    std::vector<Frame> stack;
    // With sorted keys, the member order of each open object, by depth.
    std::vector<std::vector<std::uint32_t>> orders;
    const Value* v = &root;
    for (;;) {
        // Write v (a scalar fully, a container's opening).
        switch (v->kind()) {
            case ValueKind::Null:
                open(colours ? colours->null : std::string_view());
                out.ascii("null");
                close();
                break;
            case ValueKind::Boolean:
                open(colours ? colours->boolean : std::string_view());
                out.ascii(v->asBoolean() ? "true" : "false");
                close();
                break;
            case ValueKind::Number:
                open(colours ? colours->number : std::string_view());
                writeNumber(out, v->asNumber());
                close();
                break;
            case ValueKind::String:
                open(colours ? colours->string : std::string_view());
                writeJsonString(out, v->asString());
                close();
                break;
            case ValueKind::Array:
            case ValueKind::Object: {
                const bool isArray = v->isArray();
                const std::size_t size = isArray ? v->asArray().size() : v->asObject().size();
                if (size == 0) {
                    open(colours ? colours->punctuation : std::string_view());
                    out.ascii(isArray ? "[]" : "{}");
                    close();
                } else {
                    punctuation(isArray ? '[' : '{');
                    if (sorted && !isArray) {
                        if (orders.size() <= stack.size()) orders.resize(stack.size() + 1);
                        codePointKeyOrder(v->asObject(), orders[stack.size()]);
                    }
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
                if (f.next > 0) punctuation(',');
                if (lines) {
                    out.put('\n');
                    indent(stack.size());
                }
                if (f.isArray) {
                    v = &f.container->asArray()[f.next];
                } else {
                    const std::size_t at = sorted ? orders[stack.size() - 1][f.next] : f.next;
                    const Member& m = f.container->asObject()[at];
                    open(colours ? colours->key : std::string_view());
                    writeJsonString(out, m.key());
                    close();
                    if (!Plain && colours) {
                        punctuation(':');
                        if (lines) out.put(' ');
                    } else {
                        out.ascii(colon);
                    }
                    v = &m.value();
                }
                ++f.next;
                break;
            }
            const bool isArray = f.isArray;
            stack.pop_back();
            if (lines) {
                out.put('\n');
                indent(stack.size());
            }
            punctuation(isArray ? ']' : '}');
        }
        if (!v) break;
    }
}

}  // namespace

std::u16string writeJson(const Value& root, std::size_t (*room)(std::size_t length)) {
    LengthOut length;
    writeTree<true>(root, length, JsonLayout{});
    std::u16string text;
    text.reserve(length.length + (room ? room(length.length) : 0));
    text.resize(length.length);
    Utf16Out out{text.data()};
    writeTree<true>(root, out, JsonLayout{});
    return text;
}

void writeJson(const Value& root, Utf8Writer& out, const JsonLayout& layout) {
    Utf8Out sink{out};
    if (layout.tabs || layout.sortKeys || layout.colours) {
        writeTree<false>(root, sink, layout);
    } else {
        writeTree<true>(root, sink, layout);
    }
}

}  // namespace lumatrove
