// lumatrove-convert as a black box: stdin in, UTF-8 out with no extra newline, diagnostics on
// stderr with their level, exit 0 on success and 1 on a failed reading.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct CliRun {
    int exitCode;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

CliRun runCli(const std::string& verb, const std::string& input) {
    const std::string dir = ::testing::TempDir();
    const std::string in = dir + "cli-in", out = dir + "cli-out", err = dir + "cli-err";
    std::ofstream(in, std::ios::binary) << input;
    const std::string command =
        std::string("'") + LUMATROVE_CONVERT_CLI + "' " + verb + " < '" + in + "' > '" + out + "' 2> '" + err + "'";
    const int status = std::system(command.c_str());
    return CliRun{WEXITSTATUS(status), slurp(out), slurp(err)};
}

TEST(ConvertCli, VerbsPrintTheirResultsAndExitCodes) {
    const struct {
        const char* verb;
        std::string input;
        int exitCode;
        std::string out;
        std::string errPrefix;
    } cases[] = {
        {"read json", R"({"b":1,"a":[true,null]})", 0, "{\n  \"b\": 1,\n  \"a\": [\n    true,\n    null\n  ]\n}", ""},
        {"read json", "{\"a\":", 1, "", "error: "},
        {"read json", "\"\xff\"", 0, "\"\xEF\xBF\xBD\"", ""},  // a bad byte reads as U+FFFD
        {"read query", "https://x.test/p?k=1&k=2", 0, "{\n  \"k\": [\n    \"1\",\n    \"2\"\n  ]\n}", ""},
        {"read query", "no query here", 1, "", "error: "},
        {"read xml", "<a><b>2</b></a>", 0, "{\n  \"a\": {\n    \"b\": 2\n  }\n}", ""},
        {"format-xml", "<a><b>1</b></a>", 0, "<a>\n  <b>1</b>\n</a>", ""},
        {"parse", "a: 1", 0, "{\n  \"a\": 1\n}", "info: yaml"},
        {"kind", "<a/>", 0, "xml", ""},
        // Base-16 integers are the nearest double, so this one equals the text's number reading.
        {"kind", "0x20000000000001F", 0, "unknown", ""},
        {"parse", "v: 0x20000000000001F", 0, "{\n  \"v\": 144115188075855900\n}", "info: yaml"},
        {"format --enhanced", R"({"v":"0x20000000000001F"})", 0, "{\n  \"v\": \"0x20000000000001F\"\n}", ""},
        // The reading that decides the kind logs its warnings.
        {"kind", "!foo x", 0, "yaml", "warn: unknown tag !foo"},
        {"no-such-verb", "", 2, "", ""},
    };
    for (const auto& c : cases) {
        const CliRun run = runCli(c.verb, c.input);
        SCOPED_TRACE(std::string(c.verb) + " < " + c.input);
        if (c.exitCode == 2) {
            EXPECT_NE(run.exitCode, 0);
            continue;
        }
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err.substr(0, c.errPrefix.size()), c.errPrefix);
    }
}

}  // namespace
