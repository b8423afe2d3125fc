// lumatrove-convert as a black box: files or stdin in, UTF-8 out with no extra newline, diagnostics on
// stderr with their level (and the file they concern), exit 0 on success, 1 on a failed input or
// output, 2 on a bad option or verb. Each case runs in a folder of its own, which afterwards holds
// nothing but the case's input files and the -o target.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct CliRun {
    int exitCode;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Case {
    const char* args;
    std::string input;  // standard input
    // Made in the folder first: "dir/" makes a folder, a text "@name" a symbolic link to name.
    std::vector<std::pair<std::string, std::string>> files;
    int exitCode;
    std::string out;
    std::string err;  // exact; for exit code 2 the start, followed by the usage text
    std::string target = {};  // the -o file, and what it holds afterwards
    std::string targetText = {};
};

CliRun runCli(const fs::path& dir, const Case& c) {
    const fs::path in = dir.parent_path() / (dir.filename().string() + ".in");
    const fs::path out = dir.parent_path() / (dir.filename().string() + ".out");
    const fs::path err = dir.parent_path() / (dir.filename().string() + ".err");
    std::ofstream(in, std::ios::binary) << c.input;
    const std::string command = "cd '" + dir.string() + "' && '" + LUMATROVE_CONVERT_CLI + "' " + c.args + " < '" +
                                in.string() + "' > '" + out.string() + "' 2> '" + err.string() + "'";
    const int status = std::system(command.c_str());
    return CliRun{WEXITSTATUS(status), slurp(out), slurp(err)};
}

std::string deep(std::size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

TEST(ConvertCli, FilesOptionsExitCodesAndMessages) {
    const std::string pretty = "{\n  \"b\": 1,\n  \"a\": [\n    true,\n    null\n  ]\n}";
    const Case cases[] = {
        // The verbs on standard input.
        {"read json", R"({"b":1,"a":[true,null]})", {}, 0, pretty, ""},
        {"read json", "{\"a\":", {}, 1, "", "error: unexpected end of text at line 1, column 6\n"},
        {"read json", "\"\xff\xef\xbf\xbd\"", {}, 0, "\"\xEF\xBF\xBD\xEF\xBF\xBD\"",
         "warn: 1 invalid UTF-8 sequence replaced with U+FFFD\n"},  // a U+FFFD of the input is no repair
        {"read json", "\"a\xc0\xaf" "b\xe4\xbd\xed\xa0\x80\xf0\x9f\x98\x80\xe4\xbd\xa0\"", {}, 0,  // maximal subparts
         "\"a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x98\x80\xE4\xBD\xA0\"",
         "warn: 6 invalid UTF-8 sequences replaced with U+FFFD\n"},
        {"read query", "https://x.test/p?k=1&k=2", {}, 0, "{\n  \"k\": [\n    \"1\",\n    \"2\"\n  ]\n}", ""},
        {"read query", "no query here", {}, 1, "", "error: query format\n"},
        {"read xml", "<a><b>2</b></a>", {}, 0, "{\n  \"a\": {\n    \"b\": 2\n  }\n}", ""},
        {"format-xml", "<a><b>1</b></a>", {}, 0, "<a>\n  <b>1</b>\n</a>", ""},
        {"parse", "a: 1", {}, 0, "{\n  \"a\": 1\n}", "info: yaml\n"},
        {"parse --enhanced", R"({"a":"{\"b\":1}"})", {}, 0, "{\n  \"a\": {\n    \"b\": 1\n  }\n}", ""},
        {"kind", "<a/>", {}, 0, "xml", ""},
        {"format-paste", R"({"a":1})", {}, 0, "{\n  \"a\": 1\n}", ""},
        // Base-16 integers are the nearest double, so this one equals the text's number reading.
        {"kind", "0x20000000000001F", {}, 0, "unknown", ""},
        {"parse", "v: 0x20000000000001F", {}, 0, "{\n  \"v\": 144115188075855900\n}", "info: yaml\n"},
        {"format --enhanced", R"({"v":"0x20000000000001F"})", {}, 0, "{\n  \"v\": \"0x20000000000001F\"\n}", ""},
        // The reading that decides the kind logs its warnings.
        {"kind", "!foo x", {}, 0, "yaml", "warn: unknown tag !foo on a scalar at line 1, column 1; read as a string\n"},
        {"--version", "", {}, 0, "lumatrove-convert " LUMATROVE_VERSION "\n", ""},
        // Files: one output each, in order, "-" for standard input; diagnostics name the file.
        {"parse a.yaml", "", {{"a.yaml", "a: 1"}}, 0, "{\n  \"a\": 1\n}", "info: a.yaml: yaml\n"},
        {"read json -c a.json - b.json", "[2]", {{"a.json", "1"}, {"b.json", "{}"}}, 0, "1\n[2]\n{}", ""},
        {"read json a.json missing.json sub b.json", "", {{"a.json", "1"}, {"sub/", ""}, {"b.json", "2"}}, 1, "1\n2",
         "error: missing.json: No such file or directory\nerror: sub: Is a directory\n"},
        {"read json bad.json", "", {{"bad.json", "\"\xff\xfe\""}}, 0, "\"\xEF\xBF\xBD\xEF\xBF\xBD\"",
         "warn: bad.json: 2 invalid UTF-8 sequences replaced with U+FFFD\n"},
        {"read json a.json b.json", "", {{"a.json", "[1"}, {"b.json", "2"}}, 1, "2",
         "error: a.json: unexpected end of text at line 1, column 3\n"},
        // Output options.
        {"read json --compact", R"({"b":1,"a":[true,null]})", {}, 0, R"({"b":1,"a":[true,null]})", ""},
        {"read json --indent 4", R"({"a":[1]})", {}, 0, "{\n    \"a\": [\n        1\n    ]\n}", ""},
        {"read json --indent=0", R"({"a":[1]})", {}, 0, "{\n\"a\": [\n1\n]\n}", ""},
        {"read yaml --to yaml", "a: [1, 'true', {}]", {}, 0, "a:\n  - 1\n  - 'true'\n  - {}\n", ""},
        {"--to=yaml --indent=1 read json a.json b.json", "", {{"a.json", R"({"a":{"b":1}})"}, {"b.json", "[]"}}, 0,
         "a:\n b: 1\n---\n[]\n", ""},
        {"read json --to yaml", deep(1001), {}, 1, "",
         "error: cannot be written as YAML: collections nested deeper than 1000 levels\n"},
        {"parse -q", "a: 1", {}, 0, "{\n  \"a\": 1\n}", ""},
        {"parse --quiet", "a: \xff", {}, 0, "{\n  \"a\": \"\xEF\xBF\xBD\"\n}",
         "warn: 1 invalid UTF-8 sequence replaced with U+FFFD\n"},
        // -o: written in one step, left as it was when an input fails, never next to the input.
        {"read json -o out.json a.json", "", {{"a.json", "[1]"}}, 0, "", "", "out.json", "[\n  1\n]"},
        {"read json --output=out.json a.json", "", {{"a.json", "[2]"}, {"out.json", "old"}}, 0, "", "", "out.json",
         "[\n  2\n]"},
        {"read json -o out.json a.json missing.json", "", {{"a.json", "1"}, {"out.json", "old"}}, 1, "",
         "error: missing.json: No such file or directory\nerror: out.json left as it was, as an input failed\n",
         "out.json", "old"},
        {"read json -o no/out.json", "1", {}, 1, "", "error: no/out.json: No such file or directory\n"},
        {"read json -o link.json", "3", {{"real.json", "old"}, {"link.json", "@real.json"}}, 0, "", "", "real.json", "3"},
        {"read json -o /dev/null", "3", {}, 0, "", ""},
        // Bad options and verbs: the usage text, exit 2.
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
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.args) + " < " + c.input.substr(0, 60));
        const fs::path dir = fs::path(::testing::TempDir()) / ("cli-case-" + std::to_string(n++));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::set<std::string> expectedFiles;
        for (const auto& [name, text] : c.files) {
            if (name.back() == '/') {
                fs::create_directory(dir / name);
                expectedFiles.insert(name.substr(0, name.size() - 1));
            } else if (text.rfind('@', 0) == 0) {
                fs::create_symlink(text.substr(1), dir / name);
                expectedFiles.insert(name);
            } else {
                std::ofstream(dir / name, std::ios::binary) << text;
                expectedFiles.insert(name);
            }
        }
        if (!c.target.empty()) expectedFiles.insert(c.target);

        const CliRun run = runCli(dir, c);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        if (c.exitCode == 2) {
            EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
            EXPECT_NE(run.err.find("Usage: lumatrove-convert"), std::string::npos);
        } else {
            EXPECT_EQ(run.err, c.err);
        }
        if (!c.target.empty()) EXPECT_EQ(slurp(dir / c.target), c.targetText);
        for (const auto& [name, text] : c.files) {
            if (text.rfind('@', 0) == 0) EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
        }
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
        std::set<std::string> present;
        for (const auto& entry : fs::directory_iterator(dir)) present.insert(entry.path().filename().string());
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

}  // namespace
