// lumatrove-convert: the conversion engine on the command line. Reads UTF-8 files or standard
// input, writes UTF-8 on standard output or to one file, diagnostics on standard error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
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
    if (outputWritten_ && yamlDocuments_) out_.put("---\n");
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
    Utf8Writer& out = session.output();
    writeJson(value, out, JsonLayout{o.indent, o.compact});
    out.put('\n');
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
    putText(session, result.text);
    return 0;
}

void putText(Session& session, std::u16string_view text) {
    Utf8Writer& out = session.output();
    out.putUtf16(text);
    if (!text.empty() && text.back() != u'\n') out.put('\n');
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

// The temporary file of -o while it exists, for the signal handler to remove.
char gTemporary[4096];
volatile std::sig_atomic_t gHasTemporary = 0;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the temporary file, then ends the process as the signal would have without this handler.
extern "C" void removeTemporaryAndRaise(int signal) {
    if (gHasTemporary) ::unlink(gTemporary);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
}

void blockCleanupSignals(bool block) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCleanupSignals) sigaddset(&set, signal);
    ::sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// Signals this process was started to ignore (nohup) stay ignored.
void installCleanupHandlers() {
    for (int signal : kCleanupSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = removeTemporaryAndRaise;
        sigemptyset(&handler.sa_mask);
        ::sigaction(signal, &handler, nullptr);
    }
}

bool sameFile(const struct stat& a, int fd) {
    struct stat b;
    return ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// -o FILE: the output goes to a temporary file in the target's folder, which replaces the target in
// one rename once everything is written, so the target is never seen half written. Symbolic links
// are followed, so the file they name is written (made, when it does not exist) and the links stay.
// Where a rename cannot stand in for the file, it is written in place through a descriptor, as a
// shell's ">" would: a target that is not a regular file (a device, a pipe), one that is this
// process's own standard output or error (a rename would swap the file from under the caller's
// stream), and an existing file in a folder that allows no temporary file.
class AtomicFile {
public:
    ~AtomicFile() { discard(); }

    bool open(const std::string& name, std::string& error) {
        // The system follows the links of a file that exists (also /proc's links to pipes, which
        // name no path); only the name to create at the end of a dangling link is worked out here.
        struct stat st;
        const bool exists = ::stat(name.c_str(), &st) == 0;
        target_ = name;
        if (exists) {
            for (int standard : {1, 2}) {
                if (sameFile(st, standard)) {
                    fd_ = standard;
                    direct_ = true;
                    return true;
                }
            }
            if (!S_ISREG(st.st_mode)) return openInPlace(0, error);
            if (char* real = ::realpath(name.c_str(), nullptr)) {
                target_ = real;
                std::free(real);
            }
        } else if (!followLinks(name, error)) {
            return false;
        }
        const std::size_t slash = target_.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
        std::string temp = folder + "." + base + ".XXXXXX";
        if (temp.size() >= sizeof gTemporary) {
            error = std::strerror(ENAMETOOLONG);
            return false;
        }
        installCleanupHandlers();
        // The name is known to the handler from the moment the file exists.
        blockCleanupSignals(true);
        fd_ = ::mkstemp(temp.data());
        const int made = errno;
        if (fd_ >= 0) {
            std::memcpy(gTemporary, temp.c_str(), temp.size() + 1);
            gHasTemporary = 1;
        }
        blockCleanupSignals(false);
        if (fd_ < 0) {
            if (exists && ::access(target_.c_str(), W_OK) == 0) return openInPlace(O_TRUNC, error);
            error = std::strerror(made);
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
            // Standard output and error stay open; the process's end closes them.
            const bool closed = fd_ <= 2 || ::close(fd_) == 0;
            if (!closed) error = std::strerror(errno);
            fd_ = -1;
            return closed;
        }
        bool ok = ::fsync(fd_) == 0;
        int saved = errno;
        if (::close(fd_) != 0 && ok) {
            ok = false;
            saved = errno;
        }
        fd_ = -1;
        if (ok && ::rename(gTemporary, target_.c_str()) != 0) {
            ok = false;
            saved = errno;
        }
        if (!ok) {
            error = std::strerror(saved);
            discard();
            return false;
        }
        gHasTemporary = 0;
        return true;
    }

    void discard() {
        if (fd_ > 2) ::close(fd_);
        fd_ = -1;
        if (!direct_ && gHasTemporary) ::unlink(gTemporary);
        gHasTemporary = 0;
    }

private:
    std::string target_;
    int fd_ = -1;
    bool direct_ = false;

    // target_ = the name at the end of the chain of symbolic links from `name`, which need not exist.
    bool followLinks(const std::string& name, std::string& error) {
        target_ = name;
        for (int hops = 0;; ++hops) {
            struct stat st;
            if (::lstat(target_.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
            if (hops == 40) {
                error = std::strerror(ELOOP);
                return false;
            }
            std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
            const ssize_t n = ::readlink(target_.c_str(), link.data(), link.size());
            if (n < 0) {
                error = std::strerror(errno);
                return false;
            }
            link.resize(static_cast<std::size_t>(n));
            const std::size_t slash = target_.rfind('/');
            if (link[0] != '/' && slash != std::string::npos) link = target_.substr(0, slash + 1) + link;
            target_ = link;
        }
    }

    bool openInPlace(int flags, std::string& error) {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | flags);
        if (fd_ < 0) {
            error = std::strerror(errno);
            return false;
        }
        direct_ = true;
        return true;
    }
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
        "output each, in order; YAML documents are separated by a \"---\" line. Every\n"
        "output ends with a line feed. Nothing is written next to the input.\n"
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
        "                     left as it was when an input fails or the program is\n"
        "                     interrupted (see Output file below)\n"
        "  -q, --quiet        leave out info: lines; warnings and errors stay\n"
        "      --enhanced     decode strings that hold nested documents (parse, format,\n"
        "                     kind, scene)\n"
        "  -h, --help         show this help and exit\n"
        "      --version      show the version and exit\n"
        "\n"
        "The value options (--to, --compact, --indent) apply to read and parse.\n"
        "\n"
        "YAML output:\n"
        "  A lone UTF-16 surrogate in a string (JSON can hold one, as \"\\ud800\") is\n"
        "  kept in YAML output as the escape \"\\uD800\": it is the value, though some\n"
        "  YAML readers refuse it.\n"
        "\n"
        "Input:\n"
        "  Input is UTF-8. A UTF-8 byte-order mark at the start is skipped with a\n"
        "  warning; invalid bytes are replaced with U+FFFD and reported once per file;\n"
        "  UTF-16 or UTF-32 input is refused with an error that names it.\n"
        "\n"
        "Final line end:\n"
        "  One LF or CR LF at the very end of an input is the file's line end, not part\n"
        "  of the text. read json, read xml, read query and format-xml drop it. read yaml\n"
        "  keeps it, as YAML gives it meaning: a block scalar at the end (\"|\", \"|+\",\n"
        "  \">\") holds it as its last line break. parse, format, kind and scene decide the\n"
        "  kind without it, then read a YAML text with it; format prints YAML, query and\n"
        "  unknown text exactly as given.\n"
        "\n"
        "Errors:\n"
        "  Positions are \"line L, column C\", both from 1; columns count UTF-16 code\n"
        "  units, so a character beyond U+FFFF counts two. An error at the end of the\n"
        "  text names the position just after its last character.\n"
        "\n"
        "Output file:\n"
        "  With -o, the output goes to a temporary file beside FILE that replaces it once\n"
        "  everything is written; a symbolic link is followed and stays. Ctrl-C, SIGTERM\n"
        "  or SIGHUP remove the temporary file, and the program ends as the signal would\n"
        "  end it. FILE is written in place, as the shell's \">\" would, when it is not a\n"
        "  regular file (a device, a pipe), when it is this program's own standard output\n"
        "  or error (/dev/stdout, /dev/stderr), and when it exists but its folder allows\n"
        "  no temporary file; then an input that fails leaves the others' output in it.\n"
        "\n"
        "Limits:\n"
        "  format-xml output may take up to a quarter of the machine's memory, and\n"
        "  elements nest at most 1000 deep there (read xml: 101).\n"
        "\n"
        "Examples:\n",
        to);
    for (const Verb& v : verbs()) std::fprintf(to, "  %s\n      %s\n", v.example, v.exampleResult);
    std::fputs(
        "\n"
        "Exit status:\n"
        "  0 when every input was read and printed, 1 when an input could not be read or\n"
        "  converted, or the output not written, 2 for a bad option or verb; after a\n"
        "  signal, the signal's own status (130 for Ctrl-C in most shells).\n",
        to);
}

// One line, as a usage error is most often a typing slip.
int usageError(const std::string& message) {
    std::fprintf(stderr, "error: %s (see lumatrove-convert --help)\n", message.c_str());
    return 2;
}

// --help and --version: the text, or exit 1 when it could not be written (a full disk, a closed pipe).
int printAndExit(void (*print)(std::FILE*)) {
    print(stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "error: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

void printVersion(std::FILE* to) { std::fputs("lumatrove-convert " LUMATROVE_VERSION "\n", to); }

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
            return printAndExit(printHelp);
        } else if (name == "--version" && noValue()) {
            return printAndExit(printVersion);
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
        InputNotes notes;
        std::string error;
        if (!readInput(file, text, notes, error)) {
            std::fprintf(stderr, "error: %s: %s\n", file == "-" ? "standard input" : file.c_str(), error.c_str());
            status = 1;
            continue;
        }
        if (notes.byteOrderMarkSkipped) session.diagnostic(LogLevel::Warn, "skipped a UTF-8 byte-order mark");
        if (const std::size_t repaired = notes.repaired) {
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
