/*
 * Writes a value tree as JSON text, compact or indented, into a UTF-8 writer. One loop alternates
 * between writing a value and finding the next one, with a stack of open containers in place of
 * recursion. Strings and object keys share one escaping routine, and numbers take a fast path for
 * moderate whole values before falling back to the general number text.
 */
#include "json_output.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "convert/number_text.h"

namespace lumatrove::cli {

namespace {

// The only places that walk the tree's containers.
std::size_t containerSize(const Value& v) { return v.isArray() ? v.asArray().size() : v.asObject().size(); }
const Value& arrayItem(const Value& v, std::size_t i) { return v.asArray()[i]; }
// Members are taken by position, so they go out in the order the object holds them; the key comes
// back through the reference.
const Value& objectMember(const Value& v, std::size_t i, std::u16string_view& key) {
    const auto& m = v.asObject().at(i);
    key = m.key();
    return m.value();
}

// Units that go out as they are: printable ASCII other than the quote and the backslash.
struct PlainTable {
    // Indexed by code unit, so a caller must first check that the unit is below 0x80.
    bool plain[128];
    constexpr PlainTable() : plain() {
        for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainTable kPlain;

// Copies stretches of plain units in one go and breaks them only for an escape. For a"b the quote
// at index 1 sends out a, then the escaped quote, and run becomes 2; the b goes out after the
// loop.
void writeString(Utf8Writer& out, std::u16string_view s) {
    static const char kHex[] = "0123456789abcdef";
    out.put('"');
    const std::size_t n = s.size();
    std::size_t run = 0;  // start of the pending run of units written as they are
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            if (kPlain.plain[c]) continue;
        } else if (c < 0xD800 || c > 0xDFFF) {
            continue;
        } else if (c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            ++i;  // a proper pair stays as it is
            continue;
        }
        // Only units needing an escape get here. The pending run goes out first to keep the order,
        // and the new run starts past this unit.
        out.putUtf16(s.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case u'"': out.put("\\\""); break;
            case u'\\': out.put("\\\\"); break;
            case u'\b': out.put("\\b"); break;
            case u'\t': out.put("\\t"); break;
            case u'\n': out.put("\\n"); break;
            case u'\f': out.put("\\f"); break;
            case u'\r': out.put("\\r"); break;
            default: {  // other controls and lone surrogates
                const char esc[6] = {'\\', 'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF],
                                     kHex[c & 0xF]};
                out.put(std::string_view(esc, 6));
            }
        }
    }
    out.putUtf16(s.substr(run));
    out.put('"');
}

void writeNumber(Utf8Writer& out, double d) {
    if (!std::isfinite(d)) {
        // JSON has no notation for NaN or the infinities.
        out.put("null");
        return;
    }
    // Whole numbers of up to 15 digits are the common case and need no shortest-digits search.
    if (d == std::trunc(d) && std::fabs(d) < 1e15 && !(d == 0 && std::signbit(d))) {
        // Filled from the end backwards, as the digits come lowest first; 15 digits and a sign fit
        // easily. Negative zero does not come this way, since the integer would lose its sign.
        char buf[24];
        char* e = buf + sizeof buf;
        char* p = e;
        long long v = static_cast<long long>(d);
        const bool negative = v < 0;
        unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        // The test comes after the first digit, so that zero still writes one.
        do {
            *--p = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (negative) *--p = '-';
        out.put(std::string_view(p, static_cast<std::size_t>(e - p)));
        return;
    }
    out.put(numberTextAscii(d));
}

}  // namespace

// Each pass writes one value, then walks the stack for its successor. A scalar root leaves the
// stack empty and ends the loop after one pass.
void writeJsonUtf8(const Value& root, Utf8Writer& out, const JsonLayout& layout) {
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
            case ValueKind::Null: out.put("null"); break;
            case ValueKind::Boolean: out.put(v->asBoolean() ? "true" : "false"); break;
            case ValueKind::Number: writeNumber(out, v->asNumber()); break;
            case ValueKind::String: writeString(out, v->asString()); break;
            case ValueKind::Array:
            case ValueKind::Object: {
                const bool isArray = v->isArray();
                const std::size_t size = containerSize(*v);
                if (size == 0) {
                    // An empty container gets no frame, so its brackets stay together even in the
                    // indented layout.
                    out.put(isArray ? "[]" : "{}");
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
                    // The open container is itself on the stack, so with an indent of 2 the root's
                    // children get 2 spaces and their children 4.
                    out.putSpaces(stack.size() * step);
                }
                if (f.isArray) {
                    v = &arrayItem(*f.container, f.next);
                } else {
                    std::u16string_view key;
                    v = &objectMember(*f.container, f.next, key);
                    writeString(out, key);
                    out.put(colon);
                }
                // Advanced before the child is opened, because pushing the child's frame may move
                // the stack's storage and leave f dangling.
                ++f.next;
                break;
            }
            // Copied out before the pop, which ends the life of f. The closing bracket then lines
            // up with the container's own depth, one step less than its children.
            const bool isArray = f.isArray;
            stack.pop_back();
            if (lines) {
                out.put('\n');
                out.putSpaces(stack.size() * step);
            }
            out.put(isArray ? ']' : '}');
        }
        if (!v) break;
    }
}

}  // namespace lumatrove::cli
