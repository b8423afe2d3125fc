// writeYaml's contract: our YAML reader reads its output back to the same tree, key order, -0,
// NaN and lone surrogates included, at every indent; and the output is valid UTF-8.
// The trees come from the input in one of three ways: built from a small byte program (a JSON text
// with every string unit escaped, so any code unit and the texts a YAML reader treats specially
// are reached quickly), or the input read as JSON, or read as YAML.
//
// npm `yaml` must read the output to the same tree too. It runs in one node process per fuzzing
// process (fuzz/yaml_writer_npm_reader.mjs), started at the first input and fed over pipes. Node
// takes about 30 % of the processor time, so a run of a given length makes that many fewer
// executions but takes no longer; a second reader is worth that, so it is always on.
// LUMATROVE_FUZZ_NPM_YAML=0 in the environment turns it off where node or npm `yaml` is missing.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_reader.h"
#include "engine/core/number_text.h"
#include "engine/core/text_helpers.h"
#include "engine/yaml/yaml_reader.h"
#include "engine/yaml/yaml_writer.h"
#include "fuzz_input.h"
#include "tree_compare.h"

namespace {

using namespace lumatrove;
using fuzz::sameTree;

// Pieces of text that decide how YAML reads a scalar.
const char16_t* const kPieces[] = {
    u"true", u"null", u"~", u"yes", u"Off", u"0x1F", u"0o17", u"1e3", u".5", u".inf", u"-.NaN", u"1_0", u"1:30",
    u": ", u":", u" #", u"#", u"- ", u"-", u"? ", u"?", u"...", u"---", u"<<", u"=", u"'", u"\"", u"\\", u"|",
    u">", u"&a", u"*a", u"!", u"%", u"@", u"`", u"[", u"]", u"{", u"}", u",", u" ", u"  ", u"\t", u"\n", u"\r",
    u"\r\n", u"\u0085", u"\u00A0", u"\u2028", u"\u3000", u"\uFEFF", u"\uFFFF", u"\xD800", u"\xDC00",
    u"\U0001F600", u"\u4F60", u"\x7F", u"\x01", u"0", u"-0", u"+1", u"a",
};
constexpr std::size_t kPieceCount = sizeof kPieces / sizeof kPieces[0];

void appendJsonString(std::u16string& json, const std::u16string& s) {
    static const char16_t kHex[] = u"0123456789abcdef";
    json.push_back(u'"');
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
            json.push_back(c);
        } else {
            json += u"\\u";
            for (int shift = 12; shift >= 0; shift -= 4) json.push_back(kHex[(c >> shift) & 0xF]);
        }
    }
    json.push_back(u'"');
}

// A JSON text built from the bytes: each byte's top bits pick a step.
std::u16string buildJson(const std::uint8_t* p, const std::uint8_t* end) {
    std::u16string json;
    std::vector<bool> stack;  // true for an object; objects alternate key and value
    std::vector<bool> expectKey;
    std::vector<std::size_t> counts;
    auto take = [&]() -> unsigned { return p < end ? *p++ : 0u; };
    auto readString = [&]() {
        std::u16string s;
        const unsigned n = take() % 12;
        for (unsigned k = 0; k < n; ++k) {
            const unsigned b = take();
            if (b < 0x60) {
                s.push_back(static_cast<char16_t>(0x20 + b));  // printable ASCII
            } else if (b < 0xF0) {
                s += kPieces[(b - 0x60) % kPieceCount];
            } else {
                const unsigned hi = take();
                s.push_back(static_cast<char16_t>(hi << 8 | take()));
            }
        }
        return s;
    };
    auto beforeItem = [&]() {
        if (stack.empty()) return;
        if (counts.back()++ > 0) json.push_back(u',');
        if (stack.back()) {
            appendJsonString(json, readString());
            json.push_back(u':');
        }
    };
    bool rootDone = false;
    while (p < end && !rootDone) {
        const unsigned op = take() % 9;
        if (op == 8) {  // close
            if (stack.empty()) break;
            json.push_back(stack.back() ? u'}' : u']');
            stack.pop_back();
            counts.pop_back();
            if (stack.empty()) rootDone = true;
            continue;
        }
        beforeItem();
        switch (op) {
            case 0: json += u"null"; break;
            case 1: json += (take() & 1) ? u"true" : u"false"; break;
            case 2: {
                std::uint64_t bits = 0;
                for (int k = 0; k < 8; ++k) bits = bits << 8 | take();
                double d;
                std::memcpy(&d, &bits, sizeof d);
                if (std::isnan(d)) d = 0.5;
                json += std::isinf(d) ? (d > 0 ? u"1e400" : u"-1e400") : (std::signbit(d) && d == 0 ? u"-0" : NumberText(d));
                break;
            }
            case 3:
            case 4:
            case 5: appendJsonString(json, readString()); break;
            case 6:
            case 7:
                json.push_back(op == 7 ? u'{' : u'[');
                stack.push_back(op == 7);
                counts.push_back(0);
                continue;
        }
        if (stack.empty()) rootDone = true;
    }
    if (json.empty()) json = u"null";
    while (!stack.empty()) {
        json.push_back(stack.back() ? u'}' : u']');
        stack.pop_back();
    }
    return json;
}

std::size_t depthOf(const Value& root) {
    std::size_t deepest = 0;
    std::vector<std::pair<const Value*, std::size_t>> todo{{&root, 0}};
    while (!todo.empty()) {
        const Value* v = todo.back().first;
        const std::size_t d = todo.back().second;
        todo.pop_back();
        if (!v->isArray() && !v->isObject()) continue;
        if (d + 1 > deepest) deepest = d + 1;
        if (v->isArray()) {
            for (const Value& item : v->asArray()) todo.push_back({&item, d + 1});
        } else {
            v->asObject().forEach([&](std::u16string_view, const Value& item) { todo.push_back({&item, d + 1}); });
        }
    }
    return deepest;
}

// --- npm `yaml` as a second reader ----------------------------------------------------------

// The value in the canonical form that fuzz/yaml_writer_npm_reader.mjs describes.
void canonical(const Value& v, std::string& out) {
    static const char kHex[] = "0123456789abcdef";
    auto hex4 = [&](unsigned u) {
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(u >> shift) & 0xF]);
    };
    switch (v.kind()) {
        case ValueKind::Null: out += 'n'; break;
        case ValueKind::Boolean: out += v.asBoolean() ? 't' : 'f'; break;
        case ValueKind::Number: {
            const double d = v.asNumber();
            if (std::isnan(d)) {
                out += "dnan";
                break;
            }
            std::uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            out += 'd';
            for (int shift = 48; shift >= 0; shift -= 16) hex4(static_cast<unsigned>(bits >> shift) & 0xFFFF);
            break;
        }
        case ValueKind::String:
            out += 's';
            for (char16_t c : v.asString()) hex4(c);
            out += ';';
            break;
        case ValueKind::Array:
            out += '[';
            for (const Value& item : v.asArray()) canonical(item, out);
            out += ']';
            break;
        case ValueKind::Object:
            out += '{';
            v.asObject().forEach([&](std::u16string_view key, const Value& item) {
                out += 's';
                for (char16_t c : key) hex4(c);
                out += ';';
                canonical(item, out);
            });
            out += '}';
            break;
    }
}

// Outputs beyond this size are left to our own reader: npm `yaml` would take seconds on them.
constexpr std::size_t kNpmCheckMaxBytes = 4u << 20;

class NpmYamlReader {
public:
    static NpmYamlReader* instance() {
        static NpmYamlReader* reader = start();
        return reader;
    }

    // npm `yaml`'s reading of `yaml` in canonical form, or "!" and its error.
    std::string read(const std::string& yaml) {
        const std::uint32_t n = static_cast<std::uint32_t>(yaml.size());
        const unsigned char header[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                         static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
        if (!writeAll(header, 4) || !writeAll(yaml.data(), yaml.size())) fail("cannot write to the node process");
        unsigned char answerHeader[4];
        if (!readAll(answerHeader, 4)) fail("the node process stopped");
        const std::uint32_t m = answerHeader[0] | answerHeader[1] << 8 | answerHeader[2] << 16 |
                                static_cast<std::uint32_t>(answerHeader[3]) << 24;
        std::string answer(m, '\0');
        if (!readAll(answer.data(), m)) fail("the node process stopped");
        ++checked_;
        return answer;
    }

    void skipped() { ++skipped_; }

private:
    int toNode_ = -1;
    int fromNode_ = -1;
    unsigned long long checked_ = 0;
    unsigned long long skipped_ = 0;

    static NpmYamlReader* start() {
        const char* flag = std::getenv("LUMATROVE_FUZZ_NPM_YAML");
        if (flag && std::strcmp(flag, "0") == 0) return nullptr;
        signal(SIGPIPE, SIG_IGN);  // a node process that died shows as a failed write
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) fail("no pipes");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        static const std::string script = std::string(LUMATROVE_FUZZ_DIR) + "/yaml_writer_npm_reader.mjs";
        char* const argv[] = {const_cast<char*>("node"), const_cast<char*>(script.c_str()), nullptr};
        pid_t pid;
        const int spawned = posix_spawnp(&pid, "node", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            errno = spawned;
            fail("cannot start node; LUMATROVE_FUZZ_NPM_YAML=0 runs without it");
        }
        close(in[0]);
        close(out[1]);
        auto* reader = new NpmYamlReader;
        reader->toNode_ = in[1];
        reader->fromNode_ = out[0];
        // A first reading shows that node and npm `yaml` are there before any finding depends on them.
        if (reader->read("[1]\n") != "[d3ff0000000000000]") {
            fail("npm yaml did not read a first text; LUMATROVE_FUZZ_NPM_YAML=0 runs without it");
        }
        --reader->checked_;
        std::atexit([] {
            NpmYamlReader* r = instance();
            std::fprintf(stderr, "npm yaml: %llu outputs read to the same value, %llu over %zu bytes left to our reader\n",
                         r->checked_, r->skipped_, kNpmCheckMaxBytes);
        });
        return reader;
    }

    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "npm yaml reader: %s (%s)\n", what, std::strerror(errno));
        std::abort();
    }

    bool writeAll(const void* data, std::size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = write(toNode_, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    bool readAll(void* data, std::size_t size) {
        char* p = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = ::read(fromNode_, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int indent = 1 + data[0] % 8;
    Document tree;
    switch ((data[0] >> 3) % 4) {
        case 0:
        case 1: {
            ParseResult r = parseJson(buildJson(data + 1, data + size));
            if (!r.ok) return 0;  // nesting beyond the JSON reader's bound
            tree = std::move(r.value);
            break;
        }
        case 2: {
            ParseResult r = parseJson(fuzz::textFromFuzzInput(data + 1, size - 1));
            if (!r.ok) return 0;
            tree = std::move(r.value);
            break;
        }
        default: {
            YamlReading r = readYaml(fuzz::textFromFuzzInput(data + 1, size - 1));
            if (!r.ok) return 0;
            tree = std::move(r.value);
            break;
        }
    }
    StringUtf8Writer out;
    std::string error;
    if (!writeYaml(tree, out, YamlStyle{indent}, error)) {
        if (depthOf(tree) <= kMaxYamlNesting) std::abort();  // refused a tree it could write
        return 0;
    }
    const std::string& yaml = out.text();
    const std::u16string text = fromUtf8(yaml);
    if (toUtf8(text) != yaml) std::abort();  // not valid UTF-8
    const YamlReading back = readYaml(text);
    if (!back.ok) std::abort();
    if (!sameTree(tree, back.value)) std::abort();
    if (NpmYamlReader* npm = NpmYamlReader::instance()) {
        if (yaml.size() > kNpmCheckMaxBytes) {
            npm->skipped();
            return 0;
        }
        std::string want;
        canonical(tree, want);
        const std::string got = npm->read(yaml);
        if (got != want) {
            std::fprintf(stderr, "npm yaml reads the output otherwise.\n--- output\n%s--- want\n%s\n--- npm yaml\n%s\n",
                         yaml.c_str(), want.c_str(), got.c_str());
            std::abort();
        }
    }
    return 0;
}
