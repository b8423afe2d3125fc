// lumatrove-convert: the conversion engine on the command line. Reads UTF-8 files or standard
// input, writes UTF-8 on standard output or to one file, diagnostics on standard error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli.h"
#include "document_stream.h"
#include "input.h"
#include "engine/yaml/yaml_writer.h"
#include "engine/json/json_writer.h"

#ifndef LUMATROVE_VERSION
// printVersion joins this to its own text as adjacent string literals, so a value defined by the
// build must itself be a quoted literal; a bare token such as 1.2 would not compile.
#define LUMATROVE_VERSION "unknown"
#endif

namespace lumatrove::cli {

void Session::diagnostic(LogLevel level, std::string_view text) const {
    if (level == LogLevel::Info && options.quiet) return;
    std::string line = level == LogLevel::Info ? "info: " : level == LogLevel::Warn ? "warn: " : "error: ";
    // main passes an empty source for standard input, so those lines carry no file name.
    if (!source_.empty()) {
        line += source_;
        line += ": ";
    }
    if (document_) line += "document at line " + std::to_string(document_->line) + ": ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void Session::log(const DiagnosticLog& log) const {
    for (const LogLine& line : log) diagnostic(line.level, line.text);
}

// Call this once for each printed value and keep the reference. From the second call on, a call in
// YAML mode writes a "---" line, so asking again halfway through a value would split it into two
// documents. The first call writes no separator.
Utf8Writer& Session::output() {
    if (outputWritten_ && yamlDocuments_) out_.put("---\n");
    outputWritten_ = true;
    return out_;
}

namespace {

// One bit per kind of loss, so that lossesReported_ can hold the kinds already warned about as a
// mask.
enum Loss : unsigned { kWideInteger = 1, kNonFinite = 2, kNegativeZero = 4 };

// What writing the number loses: JSON has no NaN, infinities or -0; no output keeps more than a
// double's 53 bits of an integer.
unsigned numberLoss(double d, bool json) {
    // Both tests for what JSON lacks come before the size test; with json false, NaN, infinities
    // and -0 count as no loss.
    if (!std::isfinite(d)) return json ? kNonFinite : 0;
    if (d == 0) return json && std::signbit(d) ? kNegativeZero : 0;
    // The bound includes 2^53 itself, because 2^53 + 1 has no double of its own and is rounded to
    // 2^53: a value read as exactly 9007199254740992 may already have lost its last digit.
    // 9007199254740991 is below the bound and gives 0.
    return std::fabs(d) >= 9007199254740992.0 && d == std::trunc(d) ? kWideInteger : 0;
}

// A jq path: ".a.b[2]", ."key with spaces", "." for the value itself.
void appendPathKey(std::string& path, std::u16string_view key) {
    // A key is plain when it is not empty, does not start with a digit and holds only ASCII
    // letters, digits and underscores. "size_2" becomes .size_2, while "2nd", "a b" and the empty
    // key are written in quotes.
    bool plain = !key.empty() && !(key[0] >= u'0' && key[0] <= u'9');
    for (char16_t c : key) {
        plain = plain && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_');
    }
    path += '.';
    if (plain) {
        // Narrowing to char loses nothing here, as the test above let only ASCII through.
        for (char16_t c : key) path += static_cast<char>(c);
    } else {
        StringUtf8Writer quoted;
        // Borrowing the JSON writer gives the quoted key the same escapes as the output, so
        // quotes, backslashes and control characters in a key cannot break up the warning line.
        writeJson(Value::string(key), quoted, JsonLayout{0, true});
        path += quoted.text();
    }
}

}  // namespace

// Walks the tree depth first, each parent before its children, and warns about the first number of
// each kind of loss. The walk keeps its own stack instead of recursing, so a deeply nested value
// does not use up the call stack, and that same stack spells the path of the number in hand.
// lossesReported_ outlasts the call, so with several documents in one input the later ones repeat
// no warning.
void Session::reportLosses(const Value& root) {
    // A string printed raw has no numbers to lose, so the walk is left out for it.
    if (options.quiet || options.raw && root.isString()) return;
    const bool json = options.to == OutputFormat::Json;
    const unsigned possible = json ? kWideInteger | kNonFinite | kNegativeZero : kWideInteger;
    // Once every kind this output format can lose has been reported, another walk could add
    // nothing; this spares the later documents of a long stream.
    if ((lossesReported_ & possible) == possible) return;
    // A container being walked and the index of the child to visit after the current one.
    struct Open {
        const Value* container;
        std::size_t next;
    };
    std::vector<Open> stack;
    auto report = [&](unsigned loss) {
        lossesReported_ |= loss;
        std::string path;
        // Every open container has already moved past the child being visited, so the step that
        // leads to the number is next - 1. In {"a": [1, 1e17]} the root stands at next 1 and the
        // array at next 2 when 1e17 is found, which gives ".a[1]".
        for (std::size_t k = 0; k < stack.size(); ++k) {
            const Open& o = stack[k];
            if (o.container->isArray()) {
                path += "[" + std::to_string(o.next - 1) + "]";
            } else {
                appendPathKey(path, o.container->asObject()[o.next - 1].key());
            }
        }
        // The path stays empty when the root itself is the number, as no container was opened.
        if (path.empty()) path = ".";
        const char* what = loss == kWideInteger ? "an integer beyond 2^53 is kept only as the nearest double"
                           : loss == kNonFinite ? "NaN or an infinity is written as null"
                                                : "-0 is written as 0";
        diagnostic(LogLevel::Warn, std::string(what) + ", first at " + path);
    };
    const Value* v = &root;
    for (;;) {
        if (v->isNumber()) {
            // Masking out the kinds already reported leaves 0 for a repeat, so the walk goes on
            // without a second warning.
            const unsigned loss = numberLoss(v->asNumber(), json) & ~lossesReported_;
            if (loss) report(loss);
        } else if ((v->isArray() && !v->asArray().empty()) || (v->isObject() && !v->asObject().empty())) {
            // Opened at child 0; the loop below takes that child straight away, so this container
            // is walked before its later siblings.
            stack.push_back(Open{v, 0});
        }
        v = nullptr;
        // Finds the next value to visit: the next child of the innermost container, or, when that
        // one is used up, of the closest container around it that has children left. An empty
        // stack ends the walk.
        while (!stack.empty()) {
            Open& o = stack.back();
            if (o.next < o.container->childCount()) {
                v = &o.container->child(o.next);
                // Must move on before the child is looked at: report relies on next - 1 being the
                // current child, and the walk would otherwise return to the same child for ever.
                ++o.next;
                break;
            }
            stack.pop_back();
        }
        if (!v) break;
    }
}

namespace {

// jq's colours: grey null, plain numbers and booleans, green strings, blue keys, bold brackets.
constexpr JsonColours kColours{"\x1b[1;30m", "\x1b[0;39m", "\x1b[0;39m", "\x1b[0;32m",
                               "\x1b[34;1m", "\x1b[1;39m", "\x1b[0m"};

}  // namespace

// Prints one value in the form the options choose, and returns 0, or 1 when the YAML writer
// refuses it. Losses are reported first, from the tree, as the written text no longer shows what a
// number was.
int printValue(const Value& value, Session& session) {
    const Options& o = session.options;
    session.reportLosses(value);
    // Raw applies to a string at the top, and it comes before the choice of format, so such a
    // string is printed the same way for JSON and YAML. Strings inside an array or object go
    // through the usual writers.
    if (o.raw && value.isString()) {
        Utf8Writer& out = session.output();
        out.putUtf16(value.asString());
        // Added whatever the text ends with, unlike in putText: a string that ends in a line feed
        // is followed by an empty line, and an empty string prints as one empty line.
        out.put('\n');
        return 0;
    }
    if (o.to == OutputFormat::Yaml) {
        std::string error;
        if (!writeYaml(value, session.output(), YamlStyle{o.indent, o.sortKeys}, error)) {
            session.diagnostic(LogLevel::Error, "cannot be written as YAML: " + error);
            return 1;
        }
        return 0;
    }
    Utf8Writer& out = session.output();
    // The layout holds a pointer to the colours, and null means plain output; kColours is a
    // constant at namespace scope, so the pointer stays valid.
    writeJson(value, out, JsonLayout{o.indent, o.compact, o.tabs, o.sortKeys, o.colour ? &kColours : nullptr});
    out.put('\n');
    return 0;
}

// The step between a parser and printValue: a failed reading becomes an error line and status 1
// before output() is called, so it adds neither text nor a "---" line.
int printReading(const ParseResult& result, Session& session) {
    if (!result.ok) {
        session.diagnostic(LogLevel::Error, result.error);
        return 1;
    }
    return printValue(result.value, session);
}

// Like printReading, but for verbs whose result is already text; the value options play no part in
// it.
int printText(const TextResult& result, Session& session) {
    if (!result.ok) {
        session.diagnostic(LogLevel::Error, result.error);
        return 1;
    }
    putText(session, result.text);
    return 0;
}

// Completes the last line where it needs it: "a" gains a line feed, "a\n" stays as it is, and
// empty text prints nothing at all.
void putText(Session& session, std::u16string_view text) {
    Utf8Writer& out = session.output();
    out.putUtf16(text);
    if (!text.empty() && text.back() != u'\n') out.put('\n');
}

}  // namespace lumatrove::cli

namespace {

using namespace lumatrove;
using namespace lumatrove::cli;

// 1 MiB, handed to Utf8Writer as its buffer size, so large outputs cost few system calls.
constexpr std::size_t kOutputBuffer = std::size_t(1) << 20;

// Writes to a file descriptor, one large buffer at a time.
class FdWriter final : public Utf8Writer {
public:
    explicit FdWriter(int fd) : Utf8Writer(kOutputBuffer), fd_(fd) {}
    // The errno of the write that failed, or 0 while none has. It is kept because errno itself may
    // have changed by the time the caller has seen flush() fail and builds its message.
    int error() const noexcept { return error_; }

protected:
    // Loops because write may take less than it was given, as pipes often do: of 100000 bytes it
    // may accept 65536, and the next round sends the remaining 34464. An interrupted call has
    // written nothing and is simply repeated.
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
// Set after the name has been copied and cleared once the file is renamed or removed, so a set
// flag means that gTemporary holds a complete name.
volatile std::sig_atomic_t gHasTemporary = 0;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the temporary file, then ends the process as the signal would have without this handler.
extern "C" void removeTemporaryAndRaise(int signal) {
    // Everything called in this handler is on POSIX's list of async-signal-safe functions; an
    // addition such as fprintf, malloc or a std::string would not be.
    if (gHasTemporary) ::unlink(gTemporary);
    struct sigaction fallback {};
    // Back to the default action before the signal is raised again; otherwise raise would lead
    // into this same handler.
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // The system blocks a signal while its handler runs. Without unblocking it here, the raised
    // signal would stay pending until the handler returned, instead of ending the process at once.
    // Ending by the signal, and not by exit, lets the calling shell see the true cause.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
}

// Holds the signals back across a few lines; one that arrives meanwhile stays pending and is
// delivered when they are unblocked.
void blockCleanupSignals(bool block) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCleanupSignals) sigaddset(&set, signal);
    ::sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// Signals this process was started to ignore (nohup) stay ignored.
void installCleanupHandlers() {
    // Runs for each temporary file opened, so with -i more than once; finding the handler already
    // in place, it just sets it again.
    for (int signal : kCleanupSignals) {
        struct sigaction old {};
        // The first call passes no new action, so it reads the current one without changing it.
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = removeTemporaryAndRaise;
        sigemptyset(&handler.sa_mask);
        ::sigaction(signal, &handler, nullptr);
    }
}

// Device and inode together identify a file whatever name it was reached by, so /dev/stdout or a
// second hard link compares equal. A descriptor that is closed makes fstat fail and counts as a
// different file.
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
    // Makes every early return leave the target alone: without a successful commit the temporary
    // file goes away here. After a commit there is no descriptor and no flag left, and this does
    // nothing.
    ~AtomicFile() { discard(); }

    // `rewrite` (-i): the file is an input that exists, and is never written in place, as that would
    // cut it off before it is read.
    bool open(const std::string& name, std::string& error, bool rewrite = false) {
        // The system follows the links of a file that exists (also /proc's links to pipes, which
        // name no path); only the name to create at the end of a dangling link is worked out here.
        struct stat st;
        const bool exists = ::stat(name.c_str(), &st) == 0;
        target_ = name;
        // Fails here rather than falling through, since the code below would create a missing file
        // or write a device in place.
        if (rewrite && (!exists || !S_ISREG(st.st_mode))) {
            error = exists ? "-i rewrites regular files only" : std::strerror(errno);
            return false;
        }
        if (exists && !rewrite) {
            // The open descriptor is used as it is instead of opening the name again, so this
            // output shares its file position with whatever the caller's stream has written.
            for (int standard : {1, 2}) {
                if (sameFile(st, standard)) {
                    fd_ = standard;
                    direct_ = true;
                    return true;
                }
            }
            // No O_TRUNC, as a device or a pipe has no old content to cut off.
            if (!S_ISREG(st.st_mode)) return openInPlace(0, error);
        }
        if (exists) {
            // rename replaces the name it is given, not what a link points to. With the resolved
            // path as target_, the link stays and the file behind it is the one replaced.
            if (char* real = ::realpath(name.c_str(), nullptr)) {
                target_ = real;
                std::free(real);
            }
        } else if (!followLinks(name, error)) {
            return false;
        }
        // The folder keeps its slash and is empty for a bare name: "/srv/out/a.json" gives
        // "/srv/out/" and "a.json", and the temporary file is "/srv/out/.a.json.XXXXXX". It has to
        // be in the target's own folder because rename does not work across file systems.
        const std::size_t slash = target_.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
        std::string temp = folder + "." + base + ".XXXXXX";
        // The longest name that fits has 4095 bytes, as the copy in gTemporary needs one more for
        // its closing zero.
        if (temp.size() >= sizeof gTemporary) {
            error = std::strerror(ENAMETOOLONG);
            return false;
        }
        // Installed before the file is made, so that no temporary file exists without a handler to
        // remove it.
        installCleanupHandlers();
        // The name is known to the handler from the moment the file exists.
        blockCleanupSignals(true);
        // mkstemp writes the real name over the X's in temp, which is why the copy for the handler
        // is taken after the call. The signals are held back in between; one that arrived after
        // the file was made and before the flag was set would otherwise leave the file behind.
        fd_ = ::mkstemp(temp.data());
        // Saved at once, as unblocking the signals and the access check below may change errno
        // before the message is built.
        const int made = errno;
        if (fd_ >= 0) {
            std::memcpy(gTemporary, temp.c_str(), temp.size() + 1);
            gHasTemporary = 1;
        }
        blockCleanupSignals(false);
        if (fd_ < 0) {
            // A folder that takes no new file may still hold a file that can be written. For -o
            // this falls back to that file, emptied first with O_TRUNC as ">" does; with -i, or
            // when the target is missing or not writable, the error of mkstemp is reported.
            if (exists && !rewrite && ::access(target_.c_str(), W_OK) == 0) return openInPlace(O_TRUNC, error);
            error = std::strerror(made);
            return false;
        }
        // mkstemp makes the file private; give it the mode the target has, or a new file would get.
        mode_t mode;
        if (exists) {
            // The permission bits with set-user-ID, set-group-ID and sticky, without the file type
            // that st_mode also carries.
            mode = st.st_mode & 07777;
        } else {
            // The umask can be read only by setting it, so it is set to 0 and put back at once.
            // With a umask of 022 a new file gets 0666 & ~022 = 0644.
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

    // Ends the output for good, so the writer must have been flushed before: bytes still in its
    // buffer would be missing from the file. On failure the temporary file is removed, the target
    // is not replaced, and error holds the first thing that went wrong.
    bool commit(std::string& error) {
        if (direct_) {
            // Standard output and error stay open; the process's end closes them.
            const bool closed = fd_ <= 2 || ::close(fd_) == 0;
            if (!closed) error = std::strerror(errno);
            fd_ = -1;
            return closed;
        }
        // Synced before the rename, so that after a crash the new name does not stand for a file
        // whose data never reached the disk.
        bool ok = ::fsync(fd_) == 0;
        int saved = errno;
        // close is on the left of && so that it runs even when fsync has failed; its own error is
        // taken only when there was none before it.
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
        // The temporary name is gone after the rename, so neither the signal handler nor the
        // destructor should try to remove it.
        gHasTemporary = 0;
        return true;
    }

    // May be called more than once: the descriptor and the flag are reset, so a second call finds
    // nothing to do. Descriptors 1 and 2 are borrowed and stay open, and a file written in place
    // is not removed.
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
        // Follows one link per round and stops at the first name that is not a link or does not
        // exist, which is the file to create. Links that lead back to each other would go round
        // for ever, so after 40 of them the next one gives ELOOP.
        for (int hops = 0;; ++hops) {
            struct stat st;
            if (::lstat(target_.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
            if (hops == 40) {
                error = std::strerror(ELOOP);
                return false;
            }
            // lstat gives the length of the link's text, but some file systems report 0, and then
            // 4096 bytes are set aside. readlink adds no closing zero, so the string is cut to the
            // returned length afterwards.
            std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
            const ssize_t n = ::readlink(target_.c_str(), link.data(), link.size());
            if (n < 0) {
                error = std::strerror(errno);
                return false;
            }
            link.resize(static_cast<std::size_t>(n));
            const std::size_t slash = target_.rfind('/');
            // A relative link counts from the folder that holds it, not from the current
            // directory: "/srv/now" pointing to "v2/a.json" leads to "/srv/v2/a.json". A name
            // without a slash is in the current directory already, so its link is used unchanged.
            if (link[0] != '/' && slash != std::string::npos) link = target_.substr(0, slash + 1) + link;
            target_ = link;
        }
    }

    // direct_ is set once the open has succeeded; it tells commit to close without a rename, and
    // discard to remove nothing.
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

// The words joined by single spaces, as they are typed on the command line; help and error
// messages both use it.
std::string verbName(const Verb& v) {
    std::string name;
    for (auto w : v.words) {
        if (!name.empty()) name += ' ';
        name += w;
    }
    return name;
}

// The lists of verbs and of examples come from the verbs() table, so a new verb shows up here by
// itself. The prose around them is fixed text and has to be changed by hand when an option or a
// limit changes.
void printHelp(std::FILE* to) {
    std::fputs(
        "Usage: lumatrove-convert [OPTION]... VERB [FILE]...\n"
        "Read JSON, XML, YAML or URL-query text and print its value as JSON or YAML, or\n"
        "reformat, recognise, lay it out or draw it as the Lumatrove viewer does.\n"
        "\n"
        "With no FILE, or when FILE is -, read standard input. Several files give one\n"
        "output each, in order; YAML documents are separated by a \"---\" line. Every\n"
        "text output ends with a line feed. Nothing is written next to the input.\n"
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
        "      --tab          indent JSON by one tab per level\n"
        "  -S, --sort-keys    print object keys in code point order\n"
        "  -r, --raw-output   print a value that is a string as its text, without quotes\n"
        "  -C, --color-output  colour JSON even where the output is no terminal\n"
        "  -M, --monochrome-output  never colour JSON\n"
        "  -d, --documents    read each input as a sequence of documents, and print each\n"
        "                     as it is read (read json and read yaml; see Documents)\n"
        "  -o, --output FILE  write to FILE, replaced in one step once every input is done;\n"
        "                     left as it was when an input fails or the program is\n"
        "                     interrupted (see Output file below); - is standard output\n"
        "  -i, --in-place     replace each FILE with its own output, in one step; a FILE\n"
        "                     that fails is left as it was\n"
        "  -q, --quiet        leave out info: lines and the warnings about lost values;\n"
        "                     other warnings and errors stay\n"
        "      --enhanced     decode strings that hold nested documents (parse, format,\n"
        "                     kind, scene, render)\n"
        "      --format F     render: the picture as svg, png or pdf (default: the -o\n"
        "                     file's extension; SVG on standard output)\n"
        "      --scale S      render: pixels per scene unit of a PNG (default 1)\n"
        "      --background B render: #rgb, #rrggbb or transparent (default #ffffff)\n"
        "  -h, --help         show this help and exit\n"
        "      --version      show the version and exit\n"
        "\n"
        "Short options may be combined: -cq is -c -q, -Sco FILE is -S -c -o FILE.\n"
        "The value options (--to, --compact, --indent, --tab, -S, -r, -C, -M) apply to\n"
        "read and parse.\n"
        "render draws one input as the viewer's canvas does at scale 1; a picture beyond\n"
        "32767 pixels a side (PNG) or 8000000 units (PDF, then by a power of two) is\n"
        "drawn smaller, with a warning naming the scale. The SVG holds the texts as text\n"
        "elements in the canvas's font, \"Consolas, monospace\", so they can be searched.\n"
        "\n"
        "Colour:\n"
        "  JSON is coloured as jq colours it when the output is a terminal and NO_COLOR\n"
        "  is unset or empty; never in a pipe or a file unless -C asks for it.\n"
        "\n"
        "Documents:\n"
        "  With -d, read json reads JSON values one after another, separated by white\n"
        "  space (JSON Lines, or values printed by jq), and read yaml reads YAML\n"
        "  documents separated by \"---\" and \"...\" lines. Each document is read and\n"
        "  printed on its own (with -c, JSON Lines), in pieces of the file, so memory\n"
        "  follows the largest document, not the file. A bad document gives an error\n"
        "  that names its line; the others are still printed, and the exit status is 1.\n"
        "  A JSON value that breaks the structure ends with that line; the next value\n"
        "  starts on a later line, in its first column.\n"
        "\n"
        "Lost values:\n"
        "  Numbers are doubles. Once per input, a warning names the first place where an\n"
        "  integer of 2^53 or more may have lost digits, where NaN or an infinity is\n"
        "  written as null, and where -0 is written as 0 (JSON has neither).\n"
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
        "  lumatrove-convert read json -dc app.log.jsonl\n"
        "      prints each JSON value of app.log.jsonl on a line of its own\n"
        "  lumatrove-convert read yaml -dc manifests.yaml -o manifests.jsonl\n"
        "      writes each YAML document of manifests.yaml as a line of JSON\n"
        "  lumatrove-convert read json -Si settings.json\n"
        "      rewrites settings.json with its keys sorted\n"
        "  lumatrove-convert read json -r name.json\n"
        "      prints the string in name.json without quotes\n",
        to);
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
    // main checks the options and the verb before it opens an output file or reads an input, so
    // status 2 means that nothing was touched. A new check belongs before that point too.
    std::fprintf(stderr, "error: %s (see lumatrove-convert --help)\n", message.c_str());
    return 2;
}

// --help and --version: the text, or exit 1 when it could not be written (a full disk, a closed pipe).
int printAndExit(void (*print)(std::FILE*)) {
    print(stdout);
    // stdout is buffered, so a full disk may show only when the buffer is flushed; ferror also
    // catches a write that failed earlier, while the text was being printed.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "error: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

void printVersion(std::FILE* to) { std::fputs("lumatrove-convert " LUMATROVE_VERSION "\n", to); }

bool parseIndent(std::string_view text, int& indent) {
    // Exactly one digit: "", "08", "10", "+2" and "9" are refused, and indent then keeps its
    // value. 0 passes here, and main refuses it later for YAML, once all options are known.
    if (text.size() != 1 || text[0] < '0' || text[0] > '8') return false;
    indent = text[0] - '0';
    return true;
}

// One input through the verb: the whole text, or with --documents one document at a time.
int convertInput(const Verb& verb, const std::string& file, Session& session) {
    // printDocuments gets the file name and not a text, as it reads the input piece by piece; the
    // whole-file reading below is skipped. main has already refused --documents for verbs without
    // kReadsDocuments.
    if (session.options.documents) return printDocuments(file, verb.words.back() == "yaml", session);
    InputText text;
    InputNotes notes;
    std::string error;
    // Written without the session, whose prefix is empty for standard input; here that input is
    // named.
    if (!readInput(file, text, notes, error)) {
        std::fprintf(stderr, "error: %s: %s\n", file == "-" ? "standard input" : file.c_str(), error.c_str());
        return 1;
    }
    // These are warnings, so --quiet does not hide them: the text that gets converted differs from
    // the bytes in the file.
    if (notes.byteOrderMarkSkipped) session.diagnostic(LogLevel::Warn, "skipped a UTF-8 byte-order mark");
    if (const std::size_t repaired = notes.repaired) {
        session.diagnostic(LogLevel::Warn, std::to_string(repaired) + " invalid UTF-8 sequence" +
                                               (repaired == 1 ? "" : "s") + " replaced with U+FFFD");
    }
    // Room for the tree: readings take a few times the UTF-16 text.
    prepareHeap(text.view().size() * 8);
    return verb.run(text, session);
}

// Colour where a person reads the output: a terminal, unless NO_COLOR says otherwise; -C and -M
// decide instead when given.
enum class ColourChoice { Auto, Always, Never };

bool colourFor(ColourChoice choice, int fd) {
    // An explicit choice wins over both the terminal and NO_COLOR. For Auto, a NO_COLOR that is
    // set but empty counts as unset.
    if (choice != ColourChoice::Auto) return choice == ColourChoice::Always;
    const char* noColour = std::getenv("NO_COLOR");
    return ::isatty(fd) && !(noColour && *noColour);
}

// -i: each file replaced by its own output in one step, or left as it was.
int rewriteInPlace(const Verb& verb, const std::vector<std::string>& files, const Options& options, bool yamlDocuments) {
    int status = 0;
    for (const std::string& file : files) {
        // Declared inside the loop on purpose: its destructor removes an uncommitted temporary
        // file at the end of each round, which frees the one global name slot before the next file
        // is opened.
        AtomicFile target;
        std::string error;
        if (!target.open(file, error, true)) {
            std::fprintf(stderr, "error: %s: %s\n", file.c_str(), error.c_str());
            status = 1;
            continue;
        }
        FdWriter out(target.fd());
        // A fresh flag for each file, so the YAML output of the second file does not begin with a
        // "---" line meant to follow the first.
        bool outputWritten = false;
        Session session(options, out, file, outputWritten, yamlDocuments, true);
        const int converted = convertInput(verb, file, session);
        // Flushed before anything is decided, because commit must find all the bytes in the file.
        // The three tests form one chain, so commit runs only after a complete write and a
        // conversion that returned 0.
        if (!out.flush()) {
            std::fprintf(stderr, "error: %s: %s\n", file.c_str(), std::strerror(out.error()));
            status = 1;
        } else if (converted != 0) {
            std::fprintf(stderr, "error: %s left as it was, as it could not be converted\n", file.c_str());
            status = 1;
        } else if (!target.commit(error)) {
            std::fprintf(stderr, "error: %s: %s\n", file.c_str(), error.c_str());
            status = 1;
        }
    }
    return status;
}

// Short options that take no value, which may be combined ("-cq").
bool isShortFlag(char c) { return std::strchr("chqrSCMid", c) != nullptr; }

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> positional;
    bool indentGiven = false;
    bool endOfOptions = false;
    ColourChoice colour = ColourChoice::Auto;
    // The options beyond --to, --compact and --indent that only value printing takes, as given.
    std::vector<std::string> valueOptions;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A copy, not a reference: name and inlineValue point into it, and the split below removes
        // this very element from args.
        const std::string arg = args[i];
        // A lone "-" stands for standard input and counts as a word, as does anything after "--",
        // even when it starts with a dash.
        if (endOfOptions || arg == "-" || arg.empty() || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        // "-cq" is "-c -q"; "-co FILE" and "-coFILE" end with -o and its value.
        if (arg[1] != '-' && arg.size() > 2) {
            std::vector<std::string> split;
            for (std::size_t k = 1; k < arg.size(); ++k) {
                split.push_back(std::string("-") + arg[k]);
                // Whatever follows the o is its value, so "-coout.json" becomes "-c", "-o",
                // "out.json". With nothing after it, as in "-co", the next argument serves as the
                // value.
                if (arg[k] == 'o') {
                    if (k + 1 < arg.size()) split.push_back(arg.substr(k + 1));
                    break;
                }
                // Names the whole argument as typed, since "-x" alone could puzzle someone who
                // wrote "-cxq".
                if (!isShortFlag(arg[k])) return usageError("unknown option " + arg);
            }
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            args.insert(args.begin() + static_cast<std::ptrdiff_t>(i), split.begin(), split.end());
            // Steps back so that the loop's ++i lands on the first split option. At i = 0 this
            // wraps round to the largest size_t and the increment brings it back to 0, which is
            // well defined for an unsigned type.
            --i;
            continue;
        }
        // "--name=value" and "--name value" alike.
        std::string_view name = arg;
        std::string_view inlineValue;
        bool hasInline = false;
        if (arg.substr(0, 2) == "--") {
            const std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                name = std::string_view(arg).substr(0, eq);
                inlineValue = std::string_view(arg).substr(eq + 1);
                hasInline = true;
            }
        }
        // Takes the text after "=" when there is one, even an empty one, and otherwise uses up the
        // next argument, whatever it looks like. It gives false only when no argument is left. The
        // view points into arg or args, so it must be used or copied before the next round.
        auto value = [&](std::string_view& out) {
            if (hasInline) {
                out = inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        // A flag written with a value, such as "--quiet=yes", fails this test in its branch, falls
        // through the chain and is refused as an unknown option.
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
            // An empty name is refused because an empty outputFile is how the rest of main
            // recognises standard output.
            if (!value(v) || v.empty()) return usageError(std::string(name) + " needs a file name");
            // "-" is standard output, as for the inputs.
            options.outputFile = v == "-" ? std::string() : std::string(v);
        } else if ((name == "-q" || name == "--quiet") && noValue()) {
            options.quiet = true;
        } else if (name == "--enhanced" && noValue()) {
            options.enhanced = true;
        } else if ((name == "-d" || name == "--documents") && noValue()) {
            options.documents = true;
        } else if ((name == "-i" || name == "--in-place") && noValue()) {
            options.inPlace = true;
        } else if ((name == "-r" || name == "--raw-output") && noValue()) {
            options.raw = true;
            valueOptions.emplace_back(name);
        } else if ((name == "-S" || name == "--sort-keys") && noValue()) {
            options.sortKeys = true;
            valueOptions.emplace_back(name);
        } else if (name == "--tab" && noValue()) {
            options.tabs = true;
            valueOptions.emplace_back(name);
        } else if ((name == "-C" || name == "--color-output") && noValue()) {
            colour = ColourChoice::Always;
            valueOptions.emplace_back(name);
        } else if ((name == "-M" || name == "--monochrome-output") && noValue()) {
            colour = ColourChoice::Never;
            valueOptions.emplace_back(name);
        } else if (isRenderOption(name)) {
            std::string error;
            if (!value(v)) return usageError(std::string(name) + " needs a value");
            if (!setRenderOption(options.render, name, v, error)) return usageError(error);
        } else {
            return usageError("unknown option " + arg);
        }
    }

    // The verb: the longest entry of the table that the first words spell.
    if (positional.empty()) return usageError("no verb given");
    // Replaced before the search, so the table needs to hold just the full words.
    if (const std::string_view alias = verbAlias(positional[0]); !alias.empty()) positional[0] = alias;
    const Verb* verb = nullptr;
    for (const Verb& candidate : verbs()) {
        if (candidate.words.size() > positional.size()) continue;
        // A shorter or equally long entry cannot replace the match so far, so the most words win
        // whatever the order of the table, and of two equal ones the first stays.
        if (verb && candidate.words.size() <= verb->words.size()) continue;
        bool match = true;
        for (std::size_t k = 0; k < candidate.words.size() && match; ++k) match = candidate.words[k] == positional[k];
        if (match) verb = &candidate;
    }
    if (!verb) {
        std::string given = positional[0];
        // For "read" the second word is the likely slip, so "read jsn" is named in full.
        if (positional.size() > 1 && positional[0] == "read") given += " " + positional[1];
        return usageError("unknown verb: " + given);
    }
    const std::string name = verbName(*verb);
    // Compares with the defaults, so an explicit "--to json" passes even for a verb that prints no
    // value, as it changes nothing. --indent needs its own flag, since "--indent 2" looks just
    // like the default.
    if (!(verb->traits & kPrintsValue) && (options.to != OutputFormat::Json || options.compact || indentGiven)) {
        return usageError("--to, --compact and --indent do not apply to " + name);
    }
    if (!(verb->traits & kPrintsValue) && !valueOptions.empty()) {
        // The first such option in the order given, spelled as the user typed it, whether short or
        // long.
        return usageError(valueOptions.front() + " does not apply to " + name);
    }
    if (!(verb->traits & kTakesEnhanced) && options.enhanced) return usageError("--enhanced does not apply to " + name);
    if (!(verb->traits & kReadsDocuments) && options.documents) {
        return usageError("--documents does not apply to " + name + " (only to read json and read yaml)");
    }
    if (!(verb->traits & kDrawsPicture) && options.render.given) return usageError("--format, --scale and --background apply to render");
    if (verb->traits & kDrawsPicture) {
        std::string error;
        // Needs the output file's name, which may come after the render options on the command
        // line, so it waits until all arguments are read.
        if (!settleRenderOptions(options.render, options.outputFile, error)) return usageError(error);
        if (positional.size() > verb->words.size() + 1) return usageError(name + " takes one input");
    }
    // The checks from here on compare options with each other, not with the verb. They run after
    // the whole command line is parsed, so the order in which the options were given does not
    // matter.
    if (options.to == OutputFormat::Yaml && options.compact) return usageError("--compact is for JSON output");
    if (options.to == OutputFormat::Yaml && options.tabs) return usageError("--tab is for JSON output (YAML indents with spaces)");
    if (options.to == OutputFormat::Yaml && colour == ColourChoice::Always) return usageError("colour is for JSON output");
    if (options.to == OutputFormat::Yaml && options.indent == 0) return usageError("YAML needs an indent of 1 to 8");
    if (options.compact && indentGiven) return usageError("--compact and --indent exclude each other");
    if (options.tabs && (options.compact || indentGiven)) {
        return usageError(std::string(options.compact ? "--compact" : "--indent") + " and --tab exclude each other");
    }

    // What remains after the words of the verb are the inputs. They stay empty until the -i checks
    // are done, because "-" is filled in as a default and -i must not take it.
    std::vector<std::string> files(positional.begin() + static_cast<std::ptrdiff_t>(verb->words.size()), positional.end());
    if (options.inPlace) {
        if (!options.outputFile.empty()) return usageError("-i and -o exclude each other");
        if (verb->traits & kDrawsPicture) return usageError("-i does not apply to " + name);
        if (files.empty()) return usageError("-i needs the files to rewrite");
        for (const std::string& file : files) {
            if (file == "-") return usageError("-i rewrites files, not standard input");
        }
    }
    if (files.empty()) files.emplace_back("-");

    // Tells the sessions to put "---" between outputs; verbs that print text or a picture get no
    // separators, whatever their number of inputs.
    const bool yamlDocuments = (verb->traits & kPrintsValue) && options.to == OutputFormat::Yaml;
    const bool colourable = (verb->traits & kPrintsValue) && options.to == OutputFormat::Json;
    if (options.inPlace) {
        // The output goes to a regular file, so there is no terminal to ask about and only -C
        // brings colour.
        options.colour = colourable && colour == ColourChoice::Always;
        return rewriteInPlace(*verb, files, options, yamlDocuments);
    }

    // Lives until main returns, so each return below without a commit removes the temporary file.
    AtomicFile target;
    if (!options.outputFile.empty()) {
        std::string error;
        if (!target.open(options.outputFile, error)) {
            std::fprintf(stderr, "error: %s: %s\n", options.outputFile.c_str(), error.c_str());
            return 1;
        }
    }
    const int outputFd = options.outputFile.empty() ? 1 : target.fd();
    // Asks about the descriptor really written to: a temporary file is no terminal, while "-o
    // /dev/tty" is written in place and can be coloured.
    options.colour = colourable && colourFor(colour, outputFd);
    FdWriter out(outputFd);

    // One flag for all inputs, unlike with -i: their outputs follow each other in one stream, and
    // the second has to know that something was written before it.
    bool outputWritten = false;
    int status = 0;
    for (std::size_t n = 0; n < files.size(); ++n) {
        const std::string& file = files[n];
        const std::string_view source = file == "-" ? std::string_view() : std::string_view(file);
        // A new session for each input keeps its warnings about lost values apart from those of
        // the others. The last argument is true for the final input.
        Session session(options, out, source, outputWritten, yamlDocuments, n + 1 == files.size());
        // A failed input does not stop the rest; the status just remembers it.
        if (convertInput(*verb, file, session) != 0) status = 1;
    }

    // Sends what is still in the buffer. Until this has succeeded, neither the exit status nor the
    // commit can count on the output being complete.
    const bool written = out.flush();
    const char* where = options.outputFile.empty() ? "standard output" : options.outputFile.c_str();
    if (!written) {
        std::fprintf(stderr, "error: %s: %s\n", where, std::strerror(out.error()));
        return 1;
    }
    if (!options.outputFile.empty()) {
        // One failed input gives up the whole output file: returning without a commit lets the
        // destructor remove it. A target written in place has already received the text, so it
        // goes on to commit, which closes it, and the status still ends as 1.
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
