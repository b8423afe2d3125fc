// lumatrove-convert as a black box: files or stdin in, UTF-8 out with every output ending in a line
// feed, diagnostics on stderr with their level (and the file they concern), exit 0 on success, 1 on a
// failed input or output, 2 on a bad option or verb. Each case runs in a folder of its own, which
// afterwards holds nothing but the case's input files and the -o target.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli_test_support.h"

namespace {

namespace fs = std::filesystem;

// How a case's process runs, besides its arguments.
enum Setting : unsigned {
    // Standard output and error each get a "before" and an "after" line from the shell around it.
    kFramed = 1,
    // Standard output is /dev/full.
    kFullDevice = 2,
    // As an unprivileged user when the test runs as root, for whom folder permissions do not apply.
    kUnprivileged = 4,
    // Standard output is a pipe; the exit code follows the output as an "exit N" line.
    kPiped = 8,
    // Standard output is a terminal (through script(1), which ends its lines with CR LF); standard
    // input is that terminal too, so the case reads files.
    kTerminal = 16,
    // NO_COLOR=1 in the environment.
    kNoColour = 32,
};

struct Case {
    const char* args;
    std::string input;  // standard input
    // Made in the folder first: "dir/" makes a folder, a text "@name" a symbolic link to name; a
    // folder given "r-x" is made read-only once everything is made (its files writable by anyone).
    std::vector<std::pair<std::string, std::string>> files;
    int exitCode;
    std::string out;
    std::string err;  // exact; for exit code 2 the problem, which the line follows with a pointer to --help
    std::string target = {};  // the -o file, and what it holds afterwards
    std::string targetText = {};
    unsigned settings = 0;
};

CliRun runCli(const fs::path& dir, const Case& c) {
    const fs::path in = dir.parent_path() / (dir.filename().string() + ".in");
    const fs::path out = dir.parent_path() / (dir.filename().string() + ".out");
    const fs::path err = dir.parent_path() / (dir.filename().string() + ".err");
    std::ofstream(in, std::ios::binary) << c.input;
    fs::remove(out);
    std::string program = std::string("'") + LUMATROVE_CONVERT_CLI + "' " + c.args;
    if (c.settings & kNoColour) program = "NO_COLOR=1 " + program;
    if (c.settings & kTerminal) program = "script -qec \"" + program + "\" /dev/null";
    if ((c.settings & kUnprivileged) && ::geteuid() == 0) {
        program = "setpriv --reuid=65534 --regid=65534 --clear-groups " + program;
    }
    std::string command = "cd '" + dir.string() + "' && ";
    if (c.settings & kPiped) {
        command += "{ " + program + " < '" + in.string() + "'; echo exit $?; } 2> '" + err.string() + "' | cat > '" +
                   out.string() + "'";
        const int status = std::system(command.c_str());
        return CliRun{WEXITSTATUS(status), slurp(out), slurp(err)};
    }
    if (c.settings & kFramed) {
        command += "{ echo before; echo before >&2; " + program + " < '" + in.string() +
                   "'; s=$?; echo after; echo after >&2; exit $s; }";
    } else {
        command += program + " < '" + in.string() + "'";
    }
    command += " > '" + ((c.settings & kFullDevice) ? std::string("/dev/full") : out.string()) + "' 2> '" +
               err.string() + "'";
    const int status = std::system(command.c_str());
    return CliRun{WEXITSTATUS(status), fs::exists(out) ? slurp(out) : std::string(), slurp(err)};
}

std::string deep(std::size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

std::string repeat(const std::string& text, std::size_t times) {
    std::string out;
    for (std::size_t k = 0; k < times; ++k) out += text;
    return out;
}

// Small XML whose pretty-printed form passes 2^26 code units: nesting indents each of its lines.
std::string xmlWithLargeFormattedForm() {
    const std::string block = repeat("<a>", 900) + repeat("</a>", 900);
    return "<r>" + repeat(block, 50) + "</r>";
}

std::string utf16le(const std::string& ascii, bool byteOrderMark) {
    std::string out = byteOrderMark ? "\xFF\xFE" : "";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST(ConvertCli, FilesOptionsExitCodesAndMessages) {
    const std::string pretty = "{\n  \"b\": 1,\n  \"a\": [\n    true,\n    null\n  ]\n}";
    const Case cases[] = {
        // The verbs on standard input.
        {"read json", R"({"b":1,"a":[true,null]})", {}, 0, pretty + "\n", ""},
        {"read json", "{\"a\":", {}, 1, "", "error: unexpected end of text at line 1, column 6\n"},
        {"read json", "\"\xff\xef\xbf\xbd\"", {}, 0, "\"\xEF\xBF\xBD\xEF\xBF\xBD\"\n",
         "warn: 1 invalid UTF-8 sequence replaced with U+FFFD\n"},  // a U+FFFD of the input is no repair
        {"read json", "\"a\xc0\xaf" "b\xe4\xbd\xed\xa0\x80\xf0\x9f\x98\x80\xe4\xbd\xa0\"", {}, 0,  // maximal subparts
         "\"a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x98\x80\xE4\xBD\xA0\"\n",
         "warn: 6 invalid UTF-8 sequences replaced with U+FFFD\n"},
        {"read query", "https://x.test/p?k=1&k=2", {}, 0, "{\n  \"k\": [\n    \"1\",\n    \"2\"\n  ]\n}\n", ""},
        {"read query", "no query here", {}, 1, "", "error: query format\n"},
        {"read xml", "<a><b>2</b></a>", {}, 0, "{\n  \"a\": {\n    \"b\": 2\n  }\n}\n", ""},
        {"format-xml", "<a><b>1</b></a>", {}, 0, "<a>\n  <b>1</b>\n</a>\n", ""},
        {"parse", "a: 1", {}, 0, "{\n  \"a\": 1\n}\n", "info: yaml\n"},
        {"parse --enhanced", R"({"a":"{\"b\":1}"})", {}, 0, "{\n  \"a\": {\n    \"b\": 1\n  }\n}\n", ""},
        {"kind", "<a/>", {}, 0, "xml\n", ""},
        {"format-paste", R"({"a":1})", {}, 0, "{\n  \"a\": 1\n}\n", ""},
        // Base-16 integers are the nearest double, so this one equals the text's number reading.
        {"kind", "0x20000000000001F", {}, 0, "unknown\n", ""},
        {"parse", "v: 0x20000000000001F", {}, 0, "{\n  \"v\": 144115188075855900\n}\n",
         "info: yaml\nwarn: an integer beyond 2^53 is kept only as the nearest double, first at .v\n"},
        {"format --enhanced", R"({"v":"0x20000000000001F"})", {}, 0, "{\n  \"v\": \"0x20000000000001F\"\n}\n", ""},
        // The reading that decides the kind logs its warnings.
        {"kind", "!foo x", {}, 0, "yaml\n", "warn: unknown tag !foo on a scalar at line 1, column 1; read as a string\n"},
        {"--version", "", {}, 0, "lumatrove-convert " LUMATROVE_VERSION "\n", ""},
        // Files: one output each, in order, "-" for standard input; diagnostics name the file.
        {"parse a.yaml", "", {{"a.yaml", "a: 1"}}, 0, "{\n  \"a\": 1\n}\n", "info: a.yaml: yaml\n"},
        {"read json -c a.json - b.json", "[2]", {{"a.json", "1"}, {"b.json", "{}"}}, 0, "1\n[2]\n{}\n", ""},
        {"read json a.json missing.json sub b.json", "", {{"a.json", "1"}, {"sub/", ""}, {"b.json", "2"}}, 1, "1\n2\n",
         "error: missing.json: No such file or directory\nerror: sub: Is a directory\n"},
        {"read json bad.json", "", {{"bad.json", "\"\xff\xfe\""}}, 0, "\"\xEF\xBF\xBD\xEF\xBF\xBD\"\n",
         "warn: bad.json: 2 invalid UTF-8 sequences replaced with U+FFFD\n"},
        {"read json a.json b.json", "", {{"a.json", "[1"}, {"b.json", "2"}}, 1, "2\n",
         "error: a.json: unexpected end of text at line 1, column 3\n"},
        // Output options.
        {"read json --compact", R"({"b":1,"a":[true,null]})", {}, 0, R"({"b":1,"a":[true,null]})" "\n", ""},
        {"read json --indent 4", R"({"a":[1]})", {}, 0, "{\n    \"a\": [\n        1\n    ]\n}\n", ""},
        {"read json --indent=0", R"({"a":[1]})", {}, 0, "{\n\"a\": [\n1\n]\n}\n", ""},
        {"read yaml --to yaml", "a: [1, 'true', {}]", {}, 0, "a:\n  - 1\n  - 'true'\n  - {}\n", ""},
        {"--to=yaml --indent=1 read json a.json b.json", "", {{"a.json", R"({"a":{"b":1}})"}, {"b.json", "[]"}}, 0,
         "a:\n b: 1\n---\n[]\n", ""},
        {"read json --to yaml", deep(1001), {}, 1, "",
         "error: cannot be written as YAML: collections nested deeper than 1000 levels\n"},
        {"parse -q", "a: 1", {}, 0, "{\n  \"a\": 1\n}\n", ""},
        {"parse --quiet", "a: \xff", {}, 0, "{\n  \"a\": \"\xEF\xBF\xBD\"\n}\n",
         "warn: 1 invalid UTF-8 sequence replaced with U+FFFD\n"},
        // -o: written in one step, left as it was when an input fails, never next to the input.
        {"read json -o out.json a.json", "", {{"a.json", "[1]"}}, 0, "", "", "out.json", "[\n  1\n]\n"},
        {"read json --output=out.json a.json", "", {{"a.json", "[2]"}, {"out.json", "old"}}, 0, "", "", "out.json",
         "[\n  2\n]\n"},
        {"read json -o out.json a.json missing.json", "", {{"a.json", "1"}, {"out.json", "old"}}, 1, "",
         "error: missing.json: No such file or directory\nerror: out.json left as it was, as an input failed\n",
         "out.json", "old"},
        {"read json -o no/out.json", "1", {}, 1, "", "error: no/out.json: No such file or directory\n"},
        {"read json -o link.json", "3", {{"real.json", "old"}, {"link.json", "@real.json"}}, 0, "", "", "real.json", "3\n"},
        {"read json -o /dev/null", "3", {}, 0, "", ""},
        {"read json -o /dev/stdout -c", "[1]", {}, 0, "before\n[1]\nafter\n", "before\nafter\n", "", "", kFramed},
        {"read json -o /dev/stderr -c", "[1]", {}, 0, "before\nafter\n", "before\n[1]\nafter\n", "", "", kFramed},
        {"read json -o /dev/stdout -c", "[1]", {}, 0, "[1]\nexit 0\n", "", "", "", kPiped},
        {"read json -o link.json", "4", {{"link.json", "@new.json"}}, 0, "", "", "new.json", "4\n"},
        {"read json -o a.json", "5", {{"a.json", "@b.json"}, {"b.json", "@sub/c.json"}, {"sub/", ""}}, 0, "", "",
         "sub/c.json", "5\n"},
        {"read json -o ro/out.json", "6", {{"ro/", "r-x"}, {"ro/out.json", "old"}}, 0, "", "", "ro/out.json", "6\n",
         kUnprivileged},
        {"read json -o ro/new.json", "6", {{"ro/", "r-x"}}, 1, "", "error: ro/new.json: Permission denied\n", "", "",
         kUnprivileged},
        // Every output ends with a line feed, so outputs joined together stay apart, also where writing fails.
        {"read json -c a.json b.json", "", {{"a.json", "1"}, {"b.json", "2"}}, 0, "1\n2\n", ""},
        {"scene", "{}", {}, 0, "[]\n", ""},
        {"format", "", {}, 0, "", ""},
        {"--version", "", {}, 1, "", "error: standard output: No space left on device\n", "", "", kFullDevice},
        {"--help", "", {}, 1, "", "error: standard output: No space left on device\n", "", "", kFullDevice},
        {"read json", "1", {}, 1, "", "error: standard output: No space left on device\n", "", "", kFullDevice},
        // A file's final line end is no part of its text, except where YAML makes it content.
        {"read query -c -", "https://x.test/p?a=1&a=2\n", {}, 0, "{\"a\":[\"1\",\"2\"]}\n", ""},
        {"read query -c", "?a=1\r\n", {}, 0, "{\"a\":\"1\"}\n", ""},
        {"read query -c", "?a=1\n\n", {}, 0, "{\"a\":\"1\\n\"}\n", ""},  // one line end only
        {"read json", "{\"a\":\n", {}, 1, "", "error: unexpected end of text at line 1, column 6\n"},
        {"kind", "/find?q=1\n", {}, 0, "query\n", ""},
        {"kind", "hello\n", {}, 0, "unknown\n", ""},
        {"kind", "a: 1\r\n", {}, 0, "yaml\n", ""},
        {"parse -c", "/find?q=1\n", {}, 0, "{\"q\":\"1\"}\n", "info: query\n"},
        {"parse -c", "hello\n", {}, 0, "\"hello\"\n", ""},
        {"read yaml -c", "a: |\n  x\n", {}, 0, "{\"a\":\"x\\n\"}\n", ""},
        {"read yaml -c", "a: |+\n  x\n\n", {}, 0, "{\"a\":\"x\\n\\n\"}\n", ""},
        {"parse -c", "a: |+\n  x\n\n", {}, 0, "{\"a\":\"x\\n\\n\"}\n", "info: yaml\n"},
        {"parse -c", "a: >\n  x\n", {}, 0, "{\"a\":\"x\\n\"}\n", "info: yaml\n"},
        {"parse -c", "a: x\n", {}, 0, "{\"a\":\"x\"}\n", "info: yaml\n"},
        {"format", "a: |+\n  x\n\n", {}, 0, "a: |+\n  x\n\n", ""},
        {"format", "plain text\r\n", {}, 0, "plain text\r\n", ""},
        {"format", "{\"a\":1}\r\n", {}, 0, "{\n  \"a\": 1\n}\n", ""},
        {"format-xml", "<a/>\r\n", {}, 0, "<a/>\n", ""},
        // No hidden bound on format-xml's output.
        {"format-xml -o /dev/null", xmlWithLargeFormattedForm(), {}, 0, "", ""},
        // Other encodings are named: a UTF-8 byte-order mark is skipped, UTF-16 and UTF-32 refused.
        {"read json", "\xEF\xBB\xBF{\"a\":1}", {}, 0, "{\n  \"a\": 1\n}\n", "warn: skipped a UTF-8 byte-order mark\n"},
        {"kind a.json", "", {{"a.json", "\xEF\xBB\xBF[1]"}}, 0, "json\n", "warn: a.json: skipped a UTF-8 byte-order mark\n"},
        {"read json", utf16le("{}", true), {}, 1, "",
         "error: standard input: the input looks like UTF-16, not UTF-8; convert it first, e.g. with iconv -f UTF-16 "
         "-t UTF-8\n"},
        {"read xml a.xml b.xml", "", {{"a.xml", utf16le("<a/>", false)}, {"b.xml", "<b/>"}}, 1,
         "{\n  \"b\": \"\"\n}\n",
         "error: a.xml: the input looks like UTF-16, not UTF-8; convert it first, e.g. with iconv -f UTF-16 -t "
         "UTF-8\n"},
        {"read json", std::string("\xFF\xFE\0\0[\0\0\0", 8), {}, 1, "",
         "error: standard input: the input looks like UTF-32, not UTF-8; convert it first, e.g. with iconv -f UTF-32 "
         "-t UTF-8\n"},
        // Error positions: the end of the text is where it ends; columns count UTF-16 code units.
        {"read yaml", "a: [", {}, 1, "", "error: did not find the expected node content at line 1, column 5\n"},
        {"read yaml", "a:\n  - [", {}, 1, "", "error: did not find the expected node content at line 2, column 6\n"},
        {"read json", "[\"\xF0\x9F\x98\x80\",", {}, 1, "", "error: unexpected end of text at line 1, column 7\n"},
        // --documents: JSON values one after another, each printed as it is read.
        {"read json -dc", "{\"a\":1}\n[1,2]\n\"s\"\n", {}, 0, "{\"a\":1}\n[1,2]\n\"s\"\n", ""},
        {"read json --documents --compact", "{\n  \"a\": 1\n}\n{\n  \"b\": [\n    2\n  ]\n}", {}, 0,
         "{\"a\":1}\n{\"b\":[2]}\n", ""},
        {"read json -d", "1 2\t[3]\r\n\n", {}, 0, "1\n2\n[\n  3\n]\n", ""},
        {"read json -d", "", {}, 0, "", ""},
        {"read json -d --to yaml", "{\"a\":1} [2]", {}, 0, "a: 1\n---\n- 2\n", ""},
        // A bad value is named by its line, with positions in the whole input; the others still come out.
        {"read json -dc a.jsonl", "", {{"a.jsonl", "{\"a\":1}\n{\"b\":}\n{\"c\":2}\n"}}, 1, "{\"a\":1}\n{\"c\":2}\n",
         "error: a.jsonl: document at line 2: expected a value at line 2, column 6\n"},
        {"read json -dc", "1 [2,}\n[3]", {}, 1, "1\n[3]\n",
         "error: document at line 1: expected a value at line 1, column 6\n"},
        {"read json -dc", "[\"x\n[2]\n", {}, 1, "[2]\n", "error: document at line 1: unterminated string at line 1, column 4\n"},
        {"read json -dc", "[1]\n[2,\n", {}, 1, "[1]\n", "error: document at line 2: unexpected end of text at line 3, column 1\n"},
        // A pretty-printed value that breaks: its remaining lines are passed over up to the next value.
        {"read json -dc", "{\n  \"a\": 1\n  \"b\": 2\n}\n{\"c\":3}\n", {}, 1, "{\"c\":3}\n",
         "error: document at line 1: expected ',' or '}' at line 3, column 3\n"},
        {"read json -dc", "]\n1", {}, 1, "1\n", "error: document at line 1: expected a JSON value at line 1, column 1\n"},
        // YAML documents separated by "---" and "..."; directives belong to the document after them.
        {"read yaml -dc", "a: 1\n---\n- x\n...\n# a comment\n---\nb: [\n---\n", {}, 1, "{\"a\":1}\n[\"x\"]\nnull\n",
         "error: document at line 6: did not find the expected node content at line 8, column 1\n"},
        {"read yaml -dc", "%YAML 1.1\n---\nc: yes\n...\n%YAML 1.2\n---\nc: yes\n", {}, 0,
         "{\"c\":true}\n{\"c\":\"yes\"}\n", ""},
        {"read yaml -dc", "# only comments\n\n...\n", {}, 0, "", ""},
        {"read yaml -dc", "--- |\n  text\n--- >\n  folded\n...\n", {}, 0, "\"text\\n\"\n\"folded\\n\"\n", ""},
        // A piece is decoded a few kilobytes at a time: characters cut by such a step come out whole.
        {"read yaml -dc", "s: " + repeat("\xC3\xA9", 5000) + "\n---\nt: " + repeat("\xE2\x82\xAC\xF0\x9F\x98\x80", 2000) + "\n",
         {}, 0, "{\"s\":\"" + repeat("\xC3\xA9", 5000) + "\"}\n{\"t\":\"" + repeat("\xE2\x82\xAC\xF0\x9F\x98\x80", 2000) + "\"}\n",
         ""},
        {"read yaml -d --to yaml", "a: 1\n---\nb: 2\n", {}, 0, "a: 1\n---\nb: 2\n", ""},
        {"read yaml -dc a.yaml b.yaml", "", {{"a.yaml", "x: 1\n---\n!foo y\n"}, {"b.yaml", "- 1\n"}}, 0,
         "{\"x\":1}\n\"y\"\n[1]\n", "warn: a.yaml: document at line 2: unknown tag !foo on a scalar at line 3, column 1; read as a string\n"},
        // Input rules as for a whole text: byte-order marks, repairs, other encodings.
        {"read json -dc", "\xEF\xBB\xBF" "1 2", {}, 0, "1\n2\n", "warn: skipped a UTF-8 byte-order mark\n"},
        {"read json -dc", "\"\xff\"\n\"\xe4\xbd\"", {}, 0, "\"\xEF\xBF\xBD\"\n\"\xEF\xBF\xBD\"\n",
         "warn: 2 invalid UTF-8 sequences replaced with U+FFFD\n"},
        {"read json -dc", utf16le("1", true), {}, 1, "",
         "error: standard input: the input looks like UTF-16, not UTF-8; convert it first, e.g. with iconv -f UTF-16 "
         "-t UTF-8\n"},
        {"read json -dc -o out.jsonl", "1\n}\n", {{"out.jsonl", "old"}}, 1, "",
         "error: document at line 2: expected a JSON value at line 2, column 1\nerror: out.jsonl left as it was, as an "
         "input failed\n", "out.jsonl", "old"},
        // -r, -S, --tab.
        {"read json -r", "\"a\\tb\\n\"", {}, 0, "a\tb\n\n", ""},
        {"read json -rc", "[\"a\"]", {}, 0, "[\"a\"]\n", ""},
        {"read yaml -dr", "x\n---\n\"\\ud800y\"\n", {}, 0, "x\n\xEF\xBF\xBDy\n", ""},
        {"read json -Sc", "{\"b\":1,\"a\":{\"d\":2,\"c\":3},\"10\":0,\"9\":1}", {}, 0,
         "{\"10\":0,\"9\":1,\"a\":{\"c\":3,\"d\":2},\"b\":1}\n", ""},
        {"read json -S --compact", "{\"\\ud83d\\ude00\":1,\"\\uff01\":2}", {}, 0,
         "{\"\xEF\xBC\x81\":2,\"\xF0\x9F\x98\x80\":1}\n", ""},  // code point order, not UTF-16's
        {"read yaml -S --to yaml", "b: 1\na: {d: 2, c: 3}", {}, 0, "a:\n  c: 3\n  d: 2\nb: 1\n", ""},
        {"read json --tab", "{\"a\":[1]}", {}, 0, "{\n\t\"a\": [\n\t\t1\n\t]\n}\n", ""},
        // Colour on a terminal only, unless NO_COLOR is set or -C or -M decide.
        {"read json -c a.json", "", {{"a.json", "{\"a\":[1,null]}"}}, 0,
         "\x1b[1;39m{\x1b[0m\x1b[34;1m\"a\"\x1b[0m\x1b[1;39m:\x1b[0m\x1b[1;39m[\x1b[0m\x1b[0;39m1\x1b[0m\x1b[1;39m,"
         "\x1b[0m\x1b[1;30mnull\x1b[0m\x1b[1;39m]\x1b[0m\x1b[1;39m}\x1b[0m\r\n", "", "", "", kTerminal},
        {"read json -c a.json", "", {{"a.json", "[1]"}}, 0, "[1]\r\n", "", "", "", kTerminal | kNoColour},
        {"read json -cM a.json", "", {{"a.json", "[1]"}}, 0, "[1]\r\n", "", "", "", kTerminal},
        {"read json -r a.json", "", {{"a.json", "\"s\""}}, 0, "s\r\n", "", "", "", kTerminal},
        {"read json --to=yaml a.yaml", "", {{"a.yaml", "[1]"}}, 0, "- 1\r\n", "", "", "", kTerminal},
        {"read json -C", "\"x\"", {}, 0, "\x1b[0;32m\"x\"\x1b[0m\n", ""},
        {"read json -C -o out.json", "true", {}, 0, "", "", "out.json", "\x1b[0;39mtrue\x1b[0m\n"},
        {"kind a.json", "", {{"a.json", "[1]"}}, 0, "json\r\n", "", "", "", kTerminal},
        // -o - is standard output; short options combine, and -o may end a group with its value.
        {"read json -c -o -", "[1]", {}, 0, "[1]\n", ""},
        {"read json -cq", "[1]", {}, 0, "[1]\n", ""},
        {"read json -Sco out.json", "{\"b\":1,\"a\":2}", {}, 0, "", "", "out.json", "{\"a\":2,\"b\":1}\n"},
        {"read json -coout.json", "[1]", {}, 0, "", "", "out.json", "[1]\n"},
        // -i: each file replaced by its own output in one step, or left as it was.
        {"read json -ci a.json", "", {{"a.json", "{ \"a\": [1, 2] }"}}, 0, "", "", "a.json", "{\"a\":[1,2]}\n"},
        {"read json -ci a.json b.json", "", {{"a.json", "[ 1 ]"}, {"b.json", "[1"}}, 1, "",
         "error: b.json: unexpected end of text at line 1, column 3\nerror: b.json left as it was, as it could not be "
         "converted\n", "b.json", "[1"},
        {"read json -ci a.json b.json", "", {{"a.json", "[ 1 ]"}, {"b.json", "[1"}}, 1, "",
         "error: b.json: unexpected end of text at line 1, column 3\nerror: b.json left as it was, as it could not be "
         "converted\n", "a.json", "[1]\n"},
        {"read json -Si link.json", "", {{"real.json", "{\"b\":1,\"a\":2}"}, {"link.json", "@real.json"}}, 0, "", "",
         "real.json", "{\n  \"a\": 2,\n  \"b\": 1\n}\n"},
        {"read yaml -di a.yaml", "", {{"a.yaml", "a: 1\n---\nb: 2\n"}}, 0, "", "", "a.yaml", "{\n  \"a\": 1\n}\n{\n  \"b\": 2\n}\n"},
        {"read json -i missing.json", "", {}, 1, "", "error: missing.json: No such file or directory\n"},
        {"read json -i sub", "", {{"sub/", ""}}, 1, "", "error: sub: -i rewrites regular files only\n"},
        {"read json -i ro/a.json", "", {{"ro/", "r-x"}, {"ro/a.json", "[ 1 ]"}}, 1, "", "error: ro/a.json: Permission denied\n",
         "ro/a.json", "[ 1 ]", kUnprivileged},
        // Where a value cannot be kept: once per input and kind, naming the first place; --quiet drops it.
        {"read json -c", "{\"x\":[1,-1e400],\"y\":-0.0,\"z\":{\"a b\":12345678901234567890,\"w\":1e999}}", {}, 0,
         "{\"x\":[1,null],\"y\":0,\"z\":{\"a b\":12345678901234567000,\"w\":null}}\n",
         "warn: NaN or an infinity is written as null, first at .x[1]\nwarn: -0 is written as 0, first at .y\n"
         "warn: an integer beyond 2^53 is kept only as the nearest double, first at .z.\"a b\"\n"},
        {"read json -cq", "[-0, 1e400]", {}, 0, "[0,null]\n", ""},
        {"read yaml --to yaml", "[.nan, -.inf, -0.0, 9007199254740993]", {}, 0, "- .nan\n- -.inf\n- -0.0\n- 9007199254740992\n",
         "warn: an integer beyond 2^53 is kept only as the nearest double, first at [3]\n"},
        {"read json -dc a.jsonl b.jsonl", "", {{"a.jsonl", "1\n1e400\n1e400\n"}, {"b.jsonl", "-1e999"}}, 0,
         "1\nnull\nnull\nnull\n",
         "warn: a.jsonl: document at line 2: NaN or an infinity is written as null, first at .\n"
         "warn: b.jsonl: document at line 1: NaN or an infinity is written as null, first at .\n"},
        {"read json -r", "9007199254740993", {}, 0, "9007199254740992\n",
         "warn: an integer beyond 2^53 is kept only as the nearest double, first at .\n"},
        // Bad options and verbs: one line that points to --help, exit 2.
        {"", "", {}, 2, "", "error: no verb given\n"},
        {"no-such-verb", "", {}, 2, "", "error: unknown verb: no-such-verb\n"},
        {"read toml", "", {}, 2, "", "error: unknown verb: read toml\n"},
        {"--frobnicate read json", "", {}, 2, "", "error: unknown option --frobnicate\n"},
        {"read json --to xml", "", {}, 2, "", "error: --to takes json or yaml, not xml\n"},
        {"read json --indent 9", "", {}, 2, "", "error: --indent takes a number of spaces from 0 to 8\n"},
        {"read json --to yaml --indent 0", "", {}, 2, "", "error: YAML needs an indent of 1 to 8\n"},
        {"read json --to yaml -c", "", {}, 2, "", "error: --compact is for JSON output\n"},
        {"format --to yaml", "", {}, 2, "", "error: --to, --compact and --indent do not apply to format\n"},
        {"read json --enhanced", "", {}, 2, "", "error: --enhanced does not apply to read json\n"},
        {"read json -o", "", {}, 2, "", "error: -o needs a file name\n"},
        {"parse -d", "", {}, 2, "", "error: --documents does not apply to parse (only to read json and read yaml)\n"},
        {"format -S", "", {}, 2, "", "error: -S does not apply to format\n"},
        {"kind --tab", "", {}, 2, "", "error: --tab does not apply to kind\n"},
        {"read json --tab --to yaml", "", {}, 2, "", "error: --tab is for JSON output (YAML indents with spaces)\n"},
        {"read json -c --tab", "", {}, 2, "", "error: --compact and --tab exclude each other\n"},
        {"read json --tab --indent 4", "", {}, 2, "", "error: --indent and --tab exclude each other\n"},
        {"read json -C --to yaml", "", {}, 2, "", "error: colour is for JSON output\n"},
        {"read json -cx", "", {}, 2, "", "error: unknown option -cx\n"},
        {"read json -i", "", {}, 2, "", "error: -i needs the files to rewrite\n"},
        {"read json -i -", "", {}, 2, "", "error: -i rewrites files, not standard input\n"},
        {"read json -i -o out.json a.json", "", {}, 2, "", "error: -i and -o exclude each other\n"},
        {"render -i a.json", "", {}, 2, "", "error: -i does not apply to render\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.args) + " < " + c.input.substr(0, 60));
        const fs::path dir = fs::path(::testing::TempDir()) / ("cli-case-" + std::to_string(n++));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::set<std::string> expectedFiles;
        std::vector<fs::path> readOnly;
        for (const auto& [name, text] : c.files) {
            if (name.back() == '/') {
                fs::create_directory(dir / name);
                expectedFiles.insert(name.substr(0, name.size() - 1));
                if (text == "r-x") readOnly.push_back(dir / name);
            } else if (text.rfind('@', 0) == 0) {
                fs::create_symlink(text.substr(1), dir / name);
                expectedFiles.insert(name);
            } else {
                std::ofstream(dir / name, std::ios::binary) << text;
                expectedFiles.insert(name);
            }
        }
        if (!c.target.empty()) expectedFiles.insert(c.target);
        for (const fs::path& folder : readOnly) {
            for (const auto& entry : fs::directory_iterator(folder)) fs::permissions(entry.path(), fs::perms(0666));
            fs::permissions(folder, fs::perms(0555));
        }

        const CliRun run = runCli(dir, c);
        for (const fs::path& folder : readOnly) fs::permissions(folder, fs::perms(0755));
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        if (c.exitCode == 2) {
            EXPECT_EQ(run.err, c.err.substr(0, c.err.size() - 1) + " (see lumatrove-convert --help)\n");
        } else {
            EXPECT_EQ(run.err, c.err);
        }
        if (!c.target.empty()) EXPECT_EQ(slurp(dir / c.target), c.targetText);
        for (const auto& [name, text] : c.files) {
            if (text.rfind('@', 0) == 0) EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
        }
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
        std::set<std::string> present;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            present.insert(entry.path().lexically_relative(dir).generic_string());
        }
        EXPECT_EQ(present, expectedFiles);
    }
}

TEST(ConvertCli, HelpShowsAnExampleOfEveryVerb) {
    const fs::path dir = fs::path(::testing::TempDir()) / "cli-help";
    fs::create_directories(dir);
    const CliRun run = runCli(dir, Case{"--help", "", {}, 0, "", ""});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("Usage: lumatrove-convert", 0), 0u);
    for (const char* verb : {"read json", "read xml", "read yaml", "read query", "parse", "format", "format-xml",
                             "kind", "scene"}) {
        EXPECT_NE(run.out.find(std::string("lumatrove-convert ") + verb + " "), std::string::npos) << verb;
    }
}

// Every option is in --help, and so in the manual made from it.
TEST(ConvertCli, HelpAndManualNameEveryOption) {
    const fs::path dir = fs::path(::testing::TempDir()) / "cli-help-options";
    fs::create_directories(dir);
    const CliRun run = runCli(dir, Case{"--help", "", {}, 0, "", ""});
    std::string manual;
#ifdef LUMATROVE_CONVERT_MANUAL
    manual = slurp(LUMATROVE_CONVERT_MANUAL);
#endif
    for (const char* option : {"--to", "-c, --compact", "--indent", "--tab", "-S, --sort-keys", "-r, --raw-output",
                               "-C, --color-output", "-M, --monochrome-output", "-d, --documents", "-o, --output",
                               "-i, --in-place", "-q, --quiet", "--enhanced", "NO_COLOR", "-cq"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
        // The manual sets each name in bold: the long one, as roff escapes it, is enough to find.
        const std::string name = std::string(option).substr(std::string(option).rfind(' ') + 1);
        std::string escaped;
        for (const char* c = name.c_str(); *c; ++c) escaped += *c == '-' ? std::string("\\-") : std::string(1, *c);
        if (!manual.empty()) EXPECT_NE(manual.find(escaped), std::string::npos) << option;
    }
}

// The manual is made from --help; each example must stay a paragraph of its own there.
TEST(ConvertCli, ManualShowsEachExampleOnItsOwnLine) {
#ifndef LUMATROVE_CONVERT_MANUAL
    GTEST_SKIP() << "help2man was not found, so no manual page was built";
#else
    const std::string manual = slurp(LUMATROVE_CONVERT_MANUAL);
    ASSERT_FALSE(manual.empty());
    for (const char* example : {"lumatrove-convert read json data.json", "lumatrove-convert format-xml page.xml",
                                "lumatrove-convert scene --enhanced data.json",
                                "lumatrove-convert read json -dc app.log.jsonl"}) {
        std::string line;
        for (const char* c = example; *c; ++c) line += *c == '-' ? std::string("\\-") : std::string(1, *c);
        // A paragraph of its own: the line before it is a request such as ".IP", not another example.
        const std::size_t at = manual.find("\n" + line + "\n");
        ASSERT_NE(at, std::string::npos) << example;
        const std::size_t previous = manual.rfind('\n', at - 1);
        EXPECT_EQ(manual[previous + 1], '.') << example;
    }
#endif
}

// A signal while -o writes its temporary file: the file is removed, the target left as it was, and
// the process ends as the signal ends it. Standard input stays open, so the process waits for it.
TEST(ConvertCli, SignalDuringOutputFileLeavesNothingBehind) {
    struct SignalCase {
        int signal;
        bool targetExists;
    };
    const SignalCase cases[] = {{SIGINT, false}, {SIGTERM, true}, {SIGHUP, false}};
    int n = 0;
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        const fs::path dir = fs::path(::testing::TempDir()) / ("cli-signal-" + std::to_string(n++));
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (c.targetExists) std::ofstream(dir / "out.json") << "old";
        int input[2];
        ASSERT_EQ(::pipe(input), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(input[0], 0);
            ::close(input[0]);
            ::close(input[1]);
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execl(LUMATROVE_CONVERT_CLI, LUMATROVE_CONVERT_CLI, "read", "json", "-o", "out.json", nullptr);
            ::_exit(127);
        }
        ::close(input[0]);
        // Wait for the temporary file.
        bool seen = false;
        for (int k = 0; k < 1000 && !seen; ++k) {
            for (const auto& entry : fs::directory_iterator(dir)) {
                if (entry.path().filename().string().rfind(".out.json.", 0) == 0) seen = true;
            }
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(seen);
        ::kill(child, c.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(input[1]);
        EXPECT_TRUE(WIFSIGNALED(status));
        if (WIFSIGNALED(status)) EXPECT_EQ(WTERMSIG(status), c.signal);
        std::set<std::string> present;
        for (const auto& entry : fs::directory_iterator(dir)) present.insert(entry.path().filename().string());
        EXPECT_EQ(present, c.targetExists ? std::set<std::string>{"out.json"} : std::set<std::string>{});
        if (c.targetExists) EXPECT_EQ(slurp(dir / "out.json"), "old");
    }
}

}  // namespace
