#include "engine/yaml/yaml_writer.h"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/number_text.h"
#include "engine/core/text_helpers.h"
#include "engine/yaml/yaml_schema.h"

namespace lumatrove {

namespace {

// --- Scalars -----------------------------------------------------------------------------------

// Implicit keys are bounded in length by YAML readers (ours counts 1024 code units from the key's
// start); longer keys are written as explicit "? key" entries. 128 units stay under the bound even
// when every unit is written as a six-character escape.
constexpr std::size_t kImplicitKeyMax = 128;

bool isSurrogate(char16_t c) noexcept { return c >= 0xD800 && c <= 0xDFFF; }

// Characters that only a double-quoted escape can carry: controls other than tab and line feed
// (carriage return included, which a reader turns into a line feed), DEL, C1 controls and U+0085,
// the Unicode line and paragraph separators, the byte-order mark, U+FFFE/U+FFFF and lone
// surrogates (checked by the caller, as they depend on the neighbour).
bool needsEscape(char16_t c) noexcept {
    if (c < 0x20) return c != u'\t' && c != u'\n';
    if (c < 0x7F) return false;
    if (c <= 0x9F) return true;
    return c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

// Indicators that may not start a plain scalar (or would need lookahead rules that differ between
// readers, as "-", "?" and ":" do).
bool isIndicator(char16_t c) noexcept {
    switch (c) {
        case u'-': case u'?': case u':': case u',': case u'[': case u']': case u'{': case u'}':
        case u'#': case u'&': case u'*': case u'!': case u'|': case u'>': case u'\'': case u'"':
        case u'%': case u'@': case u'`':
            return true;
        default:
            return false;
    }
}

// What the characters of a string allow.
struct Scan {
    bool newline = false;  // a line feed
    bool tab = false;
    bool escape = false;   // something only a double-quoted escape can carry
    bool plainBreaker = false;  // ": ", a final ":", " #"
};

Scan scanString(std::u16string_view s) {
    Scan r;
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c >= 0x20 && c < 0x7F) {
            if (c == u':' && (i + 1 == n || s[i + 1] == u' ')) r.plainBreaker = true;
            else if (c == u'#' && i > 0 && s[i - 1] == u' ') r.plainBreaker = true;
            continue;
        }
        if (c == u'\n') {
            r.newline = true;
        } else if (c == u'\t') {
            r.tab = true;
        } else if (isSurrogate(c)) {
            if (c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                ++i;
            } else {
                r.escape = true;
            }
        } else if (needsEscape(c)) {
            r.escape = true;
        }
    }
    return r;
}

// The YAML 1.1 timestamp form, which YAML 1.1 readers turn into a date or a time:
//   YYYY-MM-DD, or YYYY-M-D then "T", "t" or blanks, H:MM:SS, an optional fraction and an optional
//   zone (blanks allowed before it, as common readers do): Z, or a sign, H and an optional :MM.
bool isYaml11Timestamp(std::u16string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto digits = [&](std::size_t least, std::size_t most) {
        std::size_t k = 0;
        while (k < most && i < n && s[i] >= u'0' && s[i] <= u'9') {
            ++i;
            ++k;
        }
        return k >= least;
    };
    auto take = [&](char16_t c) {
        if (i < n && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    auto blanks = [&] {
        const std::size_t from = i;
        while (i < n && (s[i] == u' ' || s[i] == u'\t')) ++i;
        return i > from;
    };
    if (!digits(4, 4) || !take(u'-')) return false;
    const std::size_t monthStart = i;
    if (!digits(1, 2)) return false;
    const bool longMonth = i - monthStart == 2;
    if (!take(u'-')) return false;
    const std::size_t dayStart = i;
    if (!digits(1, 2)) return false;
    if (i == n) return longMonth && i - dayStart == 2;  // a date alone needs two-digit fields
    if (!take(u'T') && !take(u't') && !blanks()) return false;
    if (!digits(1, 2) || !take(u':') || !digits(2, 2) || !take(u':') || !digits(2, 2)) return false;
    if (take(u'.')) digits(0, n);
    if (i == n) return true;
    blanks();
    if (take(u'Z')) return i == n;
    if (!take(u'+') && !take(u'-')) return false;
    if (!digits(1, 2)) return false;
    if (take(u':') && !digits(2, 2)) return false;
    return i == n;
}

// A plain scalar reads back as this same string: no indicator first, no white space at either end,
// nothing that ends or comments it, no document marker, and a text that every schema a reader may
// apply (the YAML 1.2 core schema as our reader resolves it, and the YAML 1.1 types) leaves a string.
bool plainReadsBack(std::u16string_view s, const Scan& scan) {
    if (s.empty() || scan.newline || scan.tab || scan.escape || scan.plainBreaker) return false;
    if (isIndicator(s.front()) || isWhiteSpace(s.front()) || isWhiteSpace(s.back())) return false;
    if (s.substr(0, 3) == u"...") return false;
    if (s == u"<<" || s == u"=") return false;  // merge and value keys of YAML 1.1
    if (isYaml11Timestamp(s)) return false;
    return yaml::plainScalarIsString(s, yaml::Schema::Core) && yaml::plainScalarIsString(s, yaml::Schema::Yaml11);
}

struct LiteralForm {
    bool ok = false;
    bool indicator = false;  // the first line with text starts with white space
};

// Whether a line of the string holds white space only: in a block it would be a line of trailing
// spaces, which editors strip and some readers take for an empty line.
bool hasBlankLine(std::u16string_view s) {
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t stop = start;
        bool blank = true;
        while (stop < s.size() && s[stop] != u'\n') {
            if (s[stop] != u' ' && s[stop] != u'\t') blank = false;
            ++stop;
        }
        if (blank && stop > start) return true;
        start = stop + 1;
    }
    return false;
}

// A literal block scalar keeps every character of a multi-line string whose characters need no
// escape and whose lines are empty or hold text; its first text line decides the indentation
// unless an indicator gives it.
LiteralForm literalForm(std::u16string_view s, const Scan& scan) {
    LiteralForm f;
    if (!scan.newline || scan.escape) return f;
    std::size_t i = 0;
    while (i < s.size() && s[i] == u'\n') ++i;
    if (i == s.size()) return f;  // line feeds only: a quoted "\n\n" says it plainly
    if (hasBlankLine(s)) return f;
    f.indicator = s[i] == u' ' || s[i] == u'\t';
    f.ok = true;
    return f;
}

class YamlEmitter {
public:
    YamlEmitter(Utf8Writer& out, const YamlStyle& style)
        : out_(out),
          indent_(style.indent < 1 ? 1 : style.indent > 8 ? 8 : style.indent),
          itemWidth_(indent_ < 2 ? 2 : indent_),
          sortKeys_(style.sortKeys) {}

    bool run(const Value& root, std::string& error);

private:
    // Where a node goes: at the top, after "key:" (or the ":" of an explicit key), or after "-".
    enum class Slot { Top, AfterKey, AfterDash };

    struct Frame {
        const Value* container;
        std::size_t next;
        std::size_t size;
        std::size_t column;   // where the entries start
        bool firstInline;     // the first entry continues the current line ("- a: 1")
    };

    Utf8Writer& out_;
    const std::size_t indent_;
    const std::size_t itemWidth_;
    std::vector<Frame> stack_;
    const bool sortKeys_;
    // With sorted keys, the member order of each open mapping, by depth.
    std::vector<std::vector<std::uint32_t>> orders_;

    void push(const Frame& frame) {
        if (sortKeys_ && frame.container->isObject()) {
            if (orders_.size() <= stack_.size()) orders_.resize(stack_.size() + 1);
            codePointKeyOrder(frame.container->asObject(), orders_[stack_.size()]);
        }
        stack_.push_back(frame);
    }

    // Writes v in its slot; a non-empty collection is opened (pushed) instead. `column` is the
    // column of the enclosing collection's entries (the key or the dash), or 0 at the top.
    void node(const Value& v, Slot slot, std::size_t column);
    void scalarString(std::u16string_view s, Slot slot, std::size_t column);
    void number(double d);
    void key(std::u16string_view k, std::size_t column);
    void quotedSingle(std::u16string_view s);
    void quotedDouble(std::u16string_view s);
    void literal(std::u16string_view s, bool indicator, std::size_t contentColumn, std::size_t increment);
};

// Whether the collections nest deeper than the bound; only collections are visited.
bool tooDeep(const Value& root) {
    struct Open {
        const Value* container;
        std::size_t next;
        std::size_t size;
    };
    std::vector<Open> stack;
    if (!root.isArray() && !root.isObject()) return false;
    stack.push_back(Open{&root, 0, root.childCount()});
    while (!stack.empty()) {
        Open& o = stack.back();
        if (o.next == o.size) {
            stack.pop_back();
            continue;
        }
        const std::size_t i = o.next++;
        const Value* child = &o.container->child(i);
        if (!child->isArray() && !child->isObject()) continue;
        if (stack.size() + 1 > kMaxYamlNesting) return true;
        if (const std::size_t size = child->childCount()) stack.push_back(Open{child, 0, size});
    }
    return false;
}

bool YamlEmitter::run(const Value& root, std::string& error) {
    if (tooDeep(root)) {
        error = "collections nested deeper than " + std::to_string(kMaxYamlNesting) + " levels";
        return false;
    }
    node(root, Slot::Top, 0);
    while (!stack_.empty()) {
        Frame& f = stack_.back();
        if (f.next == f.size) {
            stack_.pop_back();
            continue;
        }
        const std::size_t i = f.next++;
        if (!(i == 0 && f.firstInline)) out_.putSpaces(f.column);
        const std::size_t column = f.column;
        if (f.container->isArray()) {
            out_.put('-');
            node(f.container->asArray()[i], Slot::AfterDash, column);  // may push, so f is not used after
        } else {
            const auto& member = f.container->asObject().at(sortKeys_ ? orders_[stack_.size() - 1][i] : i);
            key(member.key(), column);
            node(member.value(), Slot::AfterKey, column);  // may push, so f is not used after
        }
    }
    return true;
}

void YamlEmitter::node(const Value& v, Slot slot, std::size_t column) {
    const bool inLine = slot != Slot::Top;
    switch (v.kind()) {
        case ValueKind::Null:
            out_.put(inLine ? " null\n" : "null\n");
            return;
        case ValueKind::Boolean:
            if (inLine) out_.put(' ');
            out_.put(v.asBoolean() ? "true\n" : "false\n");
            return;
        case ValueKind::Number:
            if (inLine) out_.put(' ');
            number(v.asNumber());
            out_.put('\n');
            return;
        case ValueKind::String:
            scalarString(v.asString(), slot, column);
            return;
        case ValueKind::Array:
        case ValueKind::Object:
            break;
    }
    const std::size_t size = v.childCount();
    if (size == 0) {
        if (inLine) out_.put(' ');
        out_.put(v.isArray() ? "[]\n" : "{}\n");
        return;
    }
    switch (slot) {
        case Slot::Top:
            push(Frame{&v, 0, size, 0, false});
            break;
        case Slot::AfterKey:
            out_.put('\n');
            push(Frame{&v, 0, size, column + indent_, false});
            break;
        case Slot::AfterDash:
            out_.putSpaces(itemWidth_ - 1);
            push(Frame{&v, 0, size, column + itemWidth_, true});
            break;
    }
}

void YamlEmitter::number(double d) {
    if (std::isnan(d)) {
        out_.put(".nan");
    } else if (std::isinf(d)) {
        out_.put(d > 0 ? ".inf" : "-.inf");
    } else if (d == 0 && std::signbit(d)) {
        out_.put("-0.0");  // a float, so that readers that keep integers apart keep the sign too
    } else {
        out_.put(numberTextAscii(d));
    }
}

void YamlEmitter::key(std::u16string_view k, std::size_t column) {
    const Scan scan = scanString(k);
    const bool explicitKey = k.size() > kImplicitKeyMax;
    if (explicitKey) out_.put("? ");
    if (plainReadsBack(k, scan)) {
        out_.putUtf16(k);
    } else if (scan.newline || scan.tab || scan.escape) {
        quotedDouble(k);
    } else {
        quotedSingle(k);
    }
    if (explicitKey) {
        out_.put('\n');
        out_.putSpaces(column);
    }
    out_.put(':');
}

void YamlEmitter::scalarString(std::u16string_view s, Slot slot, std::size_t column) {
    const Scan scan = scanString(s);
    if (slot != Slot::Top) out_.put(' ');
    if (plainReadsBack(s, scan)) {
        out_.putUtf16(s);
        out_.put('\n');
        return;
    }
    if (scan.newline) {
        const LiteralForm form = literalForm(s, scan);
        // At the top an indentation indicator counts from a column that readers disagree on.
        if (form.ok && !(form.indicator && slot == Slot::Top)) {
            const std::size_t increment = slot == Slot::AfterDash ? itemWidth_ : indent_;
            literal(s, form.indicator, column + increment, increment);
            return;
        }
    }
    if (scan.newline || scan.tab || scan.escape) {
        quotedDouble(s);
    } else {
        quotedSingle(s);
    }
    out_.put('\n');
}

void YamlEmitter::quotedSingle(std::u16string_view s) {
    out_.put('\'');
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != u'\'') continue;
        out_.putUtf16(s.substr(run, i + 1 - run));
        out_.put('\'');
        run = i + 1;
    }
    out_.putUtf16(s.substr(run));
    out_.put('\'');
}

void YamlEmitter::quotedDouble(std::u16string_view s) {
    static const char kHex[] = "0123456789ABCDEF";
    out_.put('"');
    const std::size_t n = s.size();
    std::size_t run = 0;  // start of the units written as they are
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') continue;
        if (isSurrogate(c) && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        const bool lone = isSurrogate(c);
        if (!lone && c != u'"' && c != u'\\' && c != u'\t' && c != u'\n' && !needsEscape(c)) continue;
        out_.putUtf16(s.substr(run, i - run));
        run = i + 1;
        switch (c) {
            case u'"': out_.put("\\\""); break;
            case u'\\': out_.put("\\\\"); break;
            case u'\t': out_.put("\\t"); break;
            case u'\n': out_.put("\\n"); break;
            case u'\r': out_.put("\\r"); break;
            case 0: out_.put("\\0"); break;
            case 0x85: out_.put("\\N"); break;
            case 0x2028: out_.put("\\L"); break;
            case 0x2029: out_.put("\\P"); break;
            default:
                if (c <= 0xFF) {
                    const char esc[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
                    out_.put(std::string_view(esc, 4));
                } else {
                    const char esc[6] = {'\\', 'u', kHex[c >> 12], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
                    out_.put(std::string_view(esc, 6));
                }
                break;
        }
    }
    out_.putUtf16(s.substr(run));
    out_.put('"');
}

void YamlEmitter::literal(std::u16string_view s, bool indicator, std::size_t contentColumn, std::size_t increment) {
    // Chomping: "-" keeps no final line feed, none keeps one, "+" keeps them all.
    std::size_t trailing = 0;
    while (trailing < s.size() && s[s.size() - 1 - trailing] == u'\n') ++trailing;
    out_.put('|');
    if (indicator) out_.put(static_cast<char>('0' + increment));
    if (trailing == 0) out_.put('-');
    if (trailing > 1) out_.put('+');
    out_.put('\n');
    // Every line of the text, each ended by a line feed; the final line feed of the text ends the
    // last line rather than starting an empty one.
    const std::size_t end = trailing ? s.size() - 1 : s.size();
    std::size_t start = 0;
    for (;;) {
        std::size_t stop = start;
        while (stop < end && s[stop] != u'\n') ++stop;
        if (stop > start) {
            out_.putSpaces(contentColumn);
            out_.putUtf16(s.substr(start, stop - start));
        }
        out_.put('\n');
        if (stop >= end) break;
        start = stop + 1;
    }
}

}  // namespace

bool writeYaml(const Value& value, Utf8Writer& out, const YamlStyle& style, std::string& error) {
    YamlEmitter emitter(out, style);
    return emitter.run(value, error);
}

TextResult writeYaml(const Value& value, const YamlStyle& style) {
    StringUtf8Writer out;
    std::string error;
    if (!writeYaml(value, out, style, error)) return TextResult::failure(error);
    return TextResult::success(fromUtf8(out.text()));
}

}  // namespace lumatrove
