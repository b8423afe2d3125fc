// lumatrove-convert --documents: the splitters find the same documents whatever pieces the text
// arrives in, every document lies inside the text in order, and each value the readers get from
// them prints with sorted keys, tabs and colours to JSON that reads back to the same value.
// The first byte picks JSON or YAML and the piece length; the rest is the text (see fuzz_input.h).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/json/json_reader.h"
#include "engine/json/json_writer.h"
#include "engine/yaml/yaml_reader.h"
#include "document_stream.h"
#include "fuzz_input.h"

namespace {

using namespace lumatrove;
using namespace lumatrove::cli;

struct Found {
    std::size_t begin, end, line, column;
    bool operator==(const Found&) const = default;
};

// The documents of `text` given to the splitter `piece` units at a time, the consumed start of
// the buffer dropped between pieces as the tool drops it; positions are in the whole text.
std::vector<Found> split(std::u16string_view text, bool yaml, std::size_t piece) {
    auto splitter = yaml ? makeYamlSplitter() : makeJsonSplitter();
    std::vector<Found> found;
    std::u16string buffer;
    std::size_t offset = 0;  // of the buffer's start in the text
    std::size_t fed = 0;
    for (;;) {
        const std::size_t n = std::min(piece, text.size() - fed);
        buffer.append(text.substr(fed, n));
        fed += n;
        const bool atEnd = fed == text.size();
        StreamDocument d;
        while (splitter->next(buffer, atEnd, d)) {
            if (d.begin > d.end || d.end > buffer.size()) std::abort();
            found.push_back(Found{d.begin + offset, d.end + offset, d.line, d.column});
        }
        if (atEnd) break;
        const std::size_t keep = splitter->keepFrom();
        if (keep > buffer.size()) std::abort();
        buffer.erase(0, keep);
        offset += keep;
        splitter->dropped(keep);
    }
    return found;
}

constexpr JsonColours kColours{"\x1b[1;30m", "\x1b[0;39m", "\x1b[0;39m", "\x1b[0;32m", "\x1b[34;1m", "\x1b[1;39m", "\x1b[0m"};

// The JSON text without the colours' escape sequences (no JSON token holds a raw ESC).
std::string withoutColours(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\x1b') {
            out += s[i];
            continue;
        }
        while (i < s.size() && s[i] != 'm') ++i;
    }
    return out;
}

bool sameNumbers(const Value& a, const Value& b);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool yaml = data[0] & 1;
    const std::size_t piece = 1 + (data[0] >> 1) % 64;
    const std::u16string text = fuzz::textFromFuzzInput(data + 1, size - 1);
    const std::vector<Found> whole = split(text, yaml, text.size() + 1);
    if (split(text, yaml, piece) != whole) std::abort();
    std::size_t previousEnd = 0;
    for (const Found& f : whole) {
        if (f.begin < previousEnd || f.end > text.size() || f.line < 1 || f.column < 1) std::abort();
        previousEnd = f.end;
        const std::u16string_view part = std::u16string_view(text).substr(f.begin, f.end - f.begin);
        DiagnosticLog log;
        const ParseResult read = yaml ? parseYaml(part, log) : parseJson(part);
        if (!read.ok) continue;
        StringUtf8Writer out;
        writeJson(read.value, out, JsonLayout{2, false, true, true, &kColours});
        const ParseResult back = parseJson(fromUtf8(withoutColours(out.text())));
        if (!back.ok) std::abort();
        // NaN and infinities become null in JSON; -0 becomes 0, which == keeps equal.
        if (!(back.value == read.value) && !sameNumbers(read.value, back.value)) std::abort();
    }
    return 0;
}

namespace {

// Equal but for non-finite numbers written as null.
bool sameNumbers(const Value& a, const Value& b) {
    if (a.isNumber() && !std::isfinite(a.asNumber())) return b.isNull();
    if (a.kind() != b.kind()) return false;
    if (a.isArray()) {
        if (a.asArray().size() != b.asArray().size()) return false;
        for (std::size_t i = 0; i < a.asArray().size(); ++i) {
            if (!sameNumbers(a.asArray()[i], b.asArray()[i])) return false;
        }
        return true;
    }
    if (a.isObject()) {
        if (a.asObject().size() != b.asObject().size()) return false;
        for (const Member& m : a.asObject()) {
            const Value* other = b.asObject().find(m.key());
            if (!other || !sameNumbers(m.value(), *other)) return false;
        }
        return true;
    }
    return a == b;
}

}  // namespace
