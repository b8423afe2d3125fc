// lumatrove-convert: the conversion engine on the command line. Reads UTF-8 on standard input,
// writes UTF-8 on standard output, diagnostics on standard error.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli.h"
#include "convert/json_writer.h"
#include "convert/text_helpers.h"

namespace lumatrove::cli {

void writeOut(std::u16string_view text) {
    const std::string bytes = toUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void writeDiagnostic(LogLevel level, std::string_view text) {
    const char* label = level == LogLevel::Info ? "info: " : level == LogLevel::Warn ? "warn: " : "error: ";
    std::fputs(label, stderr);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
}

void writeLog(const DiagnosticLog& log) {
    for (const LogLine& line : log) writeDiagnostic(line.level, line.text);
}

int printReading(const ParseResult& result) {
    if (!result.ok) {
        writeDiagnostic(LogLevel::Error, result.error);
        return 1;
    }
    writeOut(writeJson(result.value));
    return 0;
}

int printText(const TextResult& result) {
    if (!result.ok) {
        writeDiagnostic(LogLevel::Error, result.error);
        return 1;
    }
    writeOut(result.text);
    return 0;
}

}  // namespace lumatrove::cli

namespace {

std::string readAllStdin() {
    std::string data;
    char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) data.append(buf, n);
    return data;
}

std::string verbName(const lumatrove::cli::Verb& v) {
    std::string name;
    for (auto w : v.words) {
        if (!name.empty()) name += ' ';
        name += w;
    }
    return name;
}

void printHelp(std::FILE* to) {
    std::fputs("usage: lumatrove-convert <verb> < input\n\nverbs:\n", to);
    for (const auto& v : lumatrove::cli::verbs()) {
        std::fprintf(to, "  %-20s %s\n", verbName(v).c_str(), v.summary);
    }
    std::fputs("  --help               list the verbs\n", to);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lumatrove;
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printHelp(stdout);
        return 0;
    }
    for (const auto& v : cli::verbs()) {
        if (static_cast<std::size_t>(argc - 1) != v.words.size()) continue;
        bool match = true;
        for (std::size_t i = 0; i < v.words.size(); ++i) {
            if (v.words[i] != argv[i + 1]) {
                match = false;
                break;
            }
        }
        if (!match) continue;
        const std::u16string input = fromUtf8(readAllStdin());
        return v.run(input);
    }
    std::string given;
    for (int i = 1; i < argc; ++i) given += (i > 1 ? " " : "") + std::string(argv[i]);
    cli::writeDiagnostic(LogLevel::Error, given.empty() ? "no verb given" : "unknown verb: " + given);
    printHelp(stderr);
    return 2;
}
