// lumatrove-convert: the conversion engine on the command line. Reads UTF-8 files or standard
// input, writes UTF-8 on standard output or to one file, diagnostics on standard error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli.h"
#include "input.h"
#include "engine/yaml/yaml_writer.h"
#include "engine/json/json_writer.h"

#ifndef LUMATROVE_VERSION
#define LUMATROVE_VERSION "unknown"
#endif

namespace lumatrove::cli {

void Session::diagnostic(LogLevel level, std::string_view text) const {
    if (level == LogLevel::Info && options.quiet) return;
    std::string line = level == LogLevel::Info ? "info: " : level == LogLevel::Warn ? "warn: " : "error: ";
    if (!source_.empty()) {
        line += source_;
        line += ": ";
    }
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void Session::log(const DiagnosticLog& log) const {
    for (const LogLine& line : log) diagnostic(line.level, line.text);
}

Utf8Writer& Session::output() {
    if (outputWritten_) out_.put(yamlDocuments_ ? "---\n" : "\n");
    outputWritten_ = true;
    return out_;
}

int printValue(const Value& value, Session& session) {
    const Options& o = session.options;
    if (o.to == OutputFormat::Yaml) {
        std::string error;
        if (!writeYaml(value, session.output(), YamlStyle{o.indent}, error)) {
            session.diagnostic(LogLevel::Error, "cannot be written as YAML: " + error);
            return 1;
        }
        return 0;
    }
    writeJson(value, session.output(), JsonLayout{o.indent, o.compact});
    return 0;
}

int printReading(const ParseResult& result, Session& session) {
    if (!result.ok) {
        session.diagnostic(LogLevel::Error, result.error);
        return 1;
    }
    return printValue(result.value, session);
}

int printText(const TextResult& result, Session& session) {
    if (!result.ok) {
        session.diagnostic(LogLevel::Error, result.error);
        return 1;
    }
    session.output().putUtf16(result.text);
    return 0;
}

}  // namespace lumatrove::cli

namespace {

using namespace lumatrove;
using namespace lumatrove::cli;

constexpr std::size_t kOutputBuffer = std::size_t(1) << 20;

// Writes to a file descriptor, one large buffer at a time.
class FdWriter final : public Utf8Writer {
public:
    explicit FdWriter(int fd) : Utf8Writer(kOutputBuffer), fd_(fd) {}
    int error() const noexcept { return error_; }

protected:
    bool consume(const char* data, std::size_t n) override {
        while (n) {
            const ssize_t k = ::write(fd_, data, n);
            if (k < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                return false;
            }
            data += k;
            n -= static_cast<std::size_t>(k);
        }
        return true;
    }

private:
    int fd_;
    int error_ = 0;
};

// -o FILE: the output goes to a temporary file in the target's folder, which replaces the target in
// one rename once everything is written, so the target is never seen half written. A symbolic link
// is followed, so the file it names is replaced and the link stays. A target that exists and is not
// a regular file (a device, a pipe) cannot be replaced by a rename and is written to directly.
class AtomicFile {
public:
    ~AtomicFile() { discard(); }

    bool open(const std::string& name, std::string& error) {
        target_ = name;
        struct stat st;
        if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (char* real = ::realpath(name.c_str(), nullptr)) {
                target_ = real;
                std::free(real);
            }
        }
        const bool exists = ::stat(target_.c_str(), &st) == 0;
        if (exists && !S_ISREG(st.st_mode)) {
            fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) {
                error = std::strerror(errno);
                return false;
            }
            direct_ = true;
            return true;
        }
        const std::size_t slash = target_.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
        temp_ = folder + "." + base + ".XXXXXX";
        fd_ = ::mkstemp(temp_.data());
        if (fd_ < 0) {
            error = std::strerror(errno);
            temp_.clear();
            return false;
        }
        // mkstemp makes the file private; give it the mode the target has, or a new file would get.
        mode_t mode;
        if (exists) {
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(fd_, mode);
        return true;
    }
    int fd() const noexcept { return fd_; }
    // Written in place: nothing to keep when an input fails.
    bool direct() const noexcept { return direct_; }

    bool commit(std::string& error) {
        if (direct_) {
            const bool closed = ::close(fd_) == 0;
            fd_ = -1;
            if (!closed) error = std::strerror(errno);
            return closed;
        }
        bool ok = ::fsync(fd_) == 0;
        int saved = errno;
        if (::close(fd_) != 0 && ok) {
            ok = false;
            saved = errno;
        }
        fd_ = -1;
        if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) {
            ok = false;
            saved = errno;
        }
        if (!ok) {
            error = std::strerror(saved);
            discard();
            return false;
        }
        temp_.clear();
        return true;
    }

    void discard() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
    }

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool direct_ = false;
};

std::string verbName(const Verb& v) {
    std::string name;
    for (auto w : v.words) {
        if (!name.empty()) name += ' ';
        name += w;
    }
    return name;
}

void printHelp(std::FILE* to) {
    std::fputs(
        "Usage: lumatrove-convert [OPTION]... VERB [FILE]...\n"
        "Read JSON, XML, YAML or URL-query text and print its value as JSON or YAML, or\n"
        "reformat, recognise or lay it out as the Lumatrove viewer does.\n"
        "\n"
        "With no FILE, or when FILE is -, read standard input. Several files give one\n"
        "output each, in order: JSON outputs and texts separated by a line feed, YAML\n"
        "documents by a \"---\" line. Input is UTF-8; invalid bytes are replaced with\n"
        "U+FFFD and reported once per file. Nothing is written next to the input.\n"
        "\n"
        "Verbs:\n",
        to);
    for (const Verb& v : verbs()) std::fprintf(to, "  %-14s %s\n", verbName(v).c_str(), v.summary);
    std::fputs(
        "\n"
        "Options:\n"
        "      --to FORMAT    print values as json (the default) or yaml\n"
        "  -c, --compact      print JSON on one line\n"
        "      --indent N     indent by N spaces, 0 to 8 (YAML 1 to 8; default 2)\n"
        "  -o, --output FILE  write to FILE, replaced in one step once every input is done;\n"
        "                     left as it was when an input fails\n"
        "  -q, --quiet        leave out info: lines; warnings and errors stay\n"
        "      --enhanced     decode strings that hold nested documents (parse, format,\n"
        "                     kind, scene)\n"
        "  -h, --help         show this help and exit\n"
        "      --version      show the version and exit\n"
        "\n"
        "The value options (--to, --compact, --indent) apply to read and parse.\n"
        "\n"
        "Examples:\n",
        to);
    for (const Verb& v : verbs()) std::fprintf(to, "  %s\n", v.example);
    std::fputs(
        "\n"
        "Exit status:\n"
        "  0 when every input was read and printed, 1 when an input could not be read or\n"
        "  converted, or the output not written, 2 for a bad option or verb.\n",
        to);
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "error: %s\n", message.c_str());
    printHelp(stderr);
    return 2;
}

bool parseIndent(std::string_view text, int& indent) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '8') return false;
    indent = text[0] - '0';
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    bool indentGiven = false;
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (endOfOptions || arg == "-" || arg.empty() || arg[0] != '-') {
            positional.emplace_back(arg);
            continue;
        }
        // "--name=value" and "--name value" alike.
        std::string_view name = arg;
        std::string_view inlineValue;
        bool hasInline = false;
        if (arg.substr(0, 2) == "--") {
            const std::size_t eq = arg.find('=');
            if (eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
                hasInline = true;
            }
        }
        auto value = [&](std::string_view& out) {
            if (hasInline) {
                out = inlineValue;
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        auto noValue = [&]() { return !hasInline; };
        std::string_view v;
        if (name == "--") {
            endOfOptions = true;
        } else if ((name == "-h" || name == "--help") && noValue()) {
            printHelp(stdout);
            return 0;
        } else if (name == "--version" && noValue()) {
            std::fputs("lumatrove-convert " LUMATROVE_VERSION "\n", stdout);
            return 0;
        } else if (name == "--to") {
            if (!value(v)) return usageError("--to needs json or yaml");
            if (v == "json") {
                options.to = OutputFormat::Json;
            } else if (v == "yaml") {
                options.to = OutputFormat::Yaml;
            } else {
                return usageError("--to takes json or yaml, not " + std::string(v));
            }
        } else if ((name == "-c" || name == "--compact") && noValue()) {
            options.compact = true;
        } else if (name == "--indent") {
            if (!value(v) || !parseIndent(v, options.indent)) return usageError("--indent takes a number of spaces from 0 to 8");
            indentGiven = true;
        } else if (name == "-o" || name == "--output") {
            if (!value(v) || v.empty()) return usageError(std::string(name) + " needs a file name");
            options.outputFile = v;
        } else if ((name == "-q" || name == "--quiet") && noValue()) {
            options.quiet = true;
        } else if (name == "--enhanced" && noValue()) {
            options.enhanced = true;
        } else {
            return usageError("unknown option " + std::string(arg));
        }
    }

    // The verb: the longest entry of the table that the first words spell.
    if (positional.empty()) return usageError("no verb given");
    if (const std::string_view alias = verbAlias(positional[0]); !alias.empty()) positional[0] = alias;
    const Verb* verb = nullptr;
    for (const Verb& candidate : verbs()) {
        if (candidate.words.size() > positional.size()) continue;
        if (verb && candidate.words.size() <= verb->words.size()) continue;
        bool match = true;
        for (std::size_t k = 0; k < candidate.words.size() && match; ++k) match = candidate.words[k] == positional[k];
        if (match) verb = &candidate;
    }
    if (!verb) {
        std::string given = positional[0];
        if (positional.size() > 1 && positional[0] == "read") given += " " + positional[1];
        return usageError("unknown verb: " + given);
    }
    const std::string name = verbName(*verb);
    if (!(verb->traits & kPrintsValue) && (options.to != OutputFormat::Json || options.compact || indentGiven)) {
        return usageError("--to, --compact and --indent do not apply to " + name);
    }
    if (!(verb->traits & kTakesEnhanced) && options.enhanced) return usageError("--enhanced does not apply to " + name);
    if (options.to == OutputFormat::Yaml && options.compact) return usageError("--compact is for JSON output");
    if (options.to == OutputFormat::Yaml && options.indent == 0) return usageError("YAML needs an indent of 1 to 8");
    if (options.compact && indentGiven) return usageError("--compact and --indent exclude each other");

    std::vector<std::string> files(positional.begin() + static_cast<std::ptrdiff_t>(verb->words.size()), positional.end());
    if (files.empty()) files.emplace_back("-");

    AtomicFile target;
    if (!options.outputFile.empty()) {
        std::string error;
        if (!target.open(options.outputFile, error)) {
            std::fprintf(stderr, "error: %s: %s\n", options.outputFile.c_str(), error.c_str());
            return 1;
        }
    }
    FdWriter out(options.outputFile.empty() ? 1 : target.fd());

    const bool yamlDocuments = (verb->traits & kPrintsValue) && options.to == OutputFormat::Yaml;
    bool outputWritten = false;
    int status = 0;
    for (std::size_t n = 0; n < files.size(); ++n) {
        const std::string& file = files[n];
        const std::string_view source = file == "-" ? std::string_view() : std::string_view(file);
        Session session(options, out, source, outputWritten, yamlDocuments, n + 1 == files.size());
        InputText text;
        std::size_t repaired = 0;
        std::string error;
        if (!readInput(file, text, repaired, error)) {
            std::fprintf(stderr, "error: %s: %s\n", file == "-" ? "standard input" : file.c_str(), error.c_str());
            status = 1;
            continue;
        }
        if (repaired) {
            session.diagnostic(LogLevel::Warn, std::to_string(repaired) + " invalid UTF-8 sequence" +
                                                   (repaired == 1 ? "" : "s") + " replaced with U+FFFD");
        }
        // Room for the tree: readings take a few times the UTF-16 text.
        prepareHeap(text.view().size() * 8);
        if (verb->run(text, session) != 0) status = 1;
    }

    const bool written = out.flush();
    const char* where = options.outputFile.empty() ? "standard output" : options.outputFile.c_str();
    if (!written) {
        std::fprintf(stderr, "error: %s: %s\n", where, std::strerror(out.error()));
        return 1;
    }
    if (!options.outputFile.empty()) {
        if (status != 0 && !target.direct()) {
            std::fprintf(stderr, "error: %s left as it was, as an input failed\n", where);
            return status;
        }
        std::string error;
        if (!target.commit(error)) {
            std::fprintf(stderr, "error: %s: %s\n", where, error.c_str());
            return 1;
        }
    }
    return status;
}
