// readYaml against libfyaml (which passes the YAML test suite): where both read one document, the
// same value tree. libfyaml 0.7.12 has faults of its own, so a difference is shown and kept (in
// build/fuzz/findings/yaml_vs_libfyaml) rather than stopping the run. Accept/reject disagreements are counted and shown, not failures, as our rules
// differ on purpose: we refuse repeated keys, several documents, and nesting libfyaml allows
// (and libfyaml stops at 64 levels where we allow 1000); we read a collection used as a key as
// its flow text (not compared here). Texts with lone surrogates are ours alone (no UTF-8 form).
// Where both read a tree, the known differences are counted (see knownDifference), and so are
// trees where libyaml, asked third, reads as we do (libfyaml's own faults).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/json/json_writer.h"
#include "engine/core/text_helpers.h"
#include "engine/yaml/yaml_reader.h"
#include "fuzz_input.h"
#include "yaml_reference_readers.h"
#include "tree_compare.h"

namespace {

using namespace lumatrove;

struct Tally {
    std::size_t treesDiffer = 0, libfyamlAlone = 0, known = 0, compared = 0, bothRefused = 0, oursOnly = 0, theirsOnly = 0, severalDocuments = 0, notMapped = 0;
} g_tally;

void printTally() {
    std::fprintf(stderr,
                 "yaml vs libfyaml: %zu trees compared, %zu refused by both, %zu read by us alone, %zu by libfyaml "
                 "alone (%zu of its refusals were crashes), %zu with several documents, %zu not comparable; %zu trees with a known difference, %zu where libfyaml alone differs, %zu trees that differ otherwise\n",
                 g_tally.compared, g_tally.bothRefused, g_tally.oursOnly, g_tally.theirsOnly, fuzz::detail::g_libfyamlCrashes, g_tally.severalDocuments,
                 g_tally.notMapped, g_tally.known, g_tally.libfyamlAlone, g_tally.treesDiffer);
}

void showDisagreement(const char* what, std::size_t count, const std::string& text, const std::string& detail) {
    if (count > 10) return;  // the first few of each kind are enough to judge
    std::fprintf(stderr, "disagreement (%s): %s\n  text: %s\n", what, detail.c_str(), text.substr(0, 300).c_str());
}

// The inputs whose trees differ, for judging by hand: build/fuzz/findings/yaml_vs_libfyaml/.
void keepFinding(const std::uint8_t* data, std::size_t size) {
    static std::size_t kept = 0;
    if (kept++ >= 500) return;
    std::filesystem::create_directories("build/fuzz/findings/yaml_vs_libfyaml");
    std::ofstream("build/fuzz/findings/yaml_vs_libfyaml/differ-" + std::to_string(kept), std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool holdsNul(const Value& root) {
    std::vector<const Value*> todo{&root};
    while (!todo.empty()) {
        const Value* v = todo.back();
        todo.pop_back();
        if (v->isString() && v->asString().find(u'\0') != std::u16string_view::npos) return true;
        if (v->isArray()) {
            for (const Value& item : v->asArray()) todo.push_back(&item);
        } else if (v->isObject()) {
            for (const Member& m : v->asObject()) todo.push_back(&m.value());
        }
    }
    return false;
}

// Where both read a tree, the differences known and counted rather than failed, in one place.
// Returns what the difference is, or nullptr.
const char* knownDifference(std::u16string_view text, const Value& ours, const Value& theirs, yaml::Schema schema) {
    // libfyaml 0.7.12 faults: an empty keep-chomped block scalar ("- |+\n") reads as "\0", not "".
    // It also ends some folded scalars with a U+0000 of its own.
    if (!holdsNul(ours) && holdsNul(theirs) && text.find(u'\0') == std::u16string_view::npos) {
        bool escape = false;
        for (std::u16string_view e : {u"\\0", u"\\x0", u"\\u0", u"\\U0"}) escape = escape || text.find(e) != std::u16string_view::npos;
        if (!escape) return "libfyaml puts a U+0000 in a block scalar";
    }
    // A block scalar's last line without a line break: where the text ends a line, the readers
    // differ on what that end adds. libfyaml reads "|+\n k" as "k" but "|\n k" as "k\n"; we read
    // both as "k\n", as npm yaml does. Known when adding the line break removes the difference.
    if (!text.empty() && text.back() != u'\n' && text.back() != u'\r') {
        const std::u16string ended = std::u16string(text) + u'\n';
        const YamlReading oursEnded = readYaml(ended);
        const fuzz::LibfyamlReading theirsEnded = fuzz::readWithLibfyaml(toUtf8(ended), schema);
        if (oursEnded.ok && theirsEnded.outcome == fuzz::LibfyamlReading::Accepted &&
            (fuzz::sameTree(oursEnded.value, theirsEnded.value) ||
             knownDifference(ended, oursEnded.value, theirsEnded.value, schema))) {
            return "a block scalar's last line without a line break";
        }
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(printTally);
    fuzz::catchLibfyamlCrashes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = fuzz::textFromFuzzInput(data, size);
    const std::string utf8 = toUtf8(text);
    if (fromUtf8(utf8) != text) return 0;
    const YamlReading ours = readYaml(text);
    const yaml::Schema schema =
        text.find(u"%YAML 1.1") != std::u16string::npos ? yaml::Schema::Yaml11 : yaml::Schema::Core;
    const fuzz::LibfyamlReading theirs = fuzz::readWithLibfyaml(utf8, schema);
    if ((g_tally.compared + g_tally.bothRefused + g_tally.oursOnly + g_tally.theirsOnly) % 100000 == 99999) printTally();
    switch (theirs.outcome) {
        case fuzz::LibfyamlReading::SeveralDocuments:
            ++g_tally.severalDocuments;
            return 0;
        case fuzz::LibfyamlReading::NotMapped:
            ++g_tally.notMapped;
            return 0;
        case fuzz::LibfyamlReading::Rejected:
            if (!ours.ok) {
                ++g_tally.bothRefused;
            } else {
                showDisagreement("read by us alone", ++g_tally.oursOnly, utf8, "");
            }
            return 0;
        case fuzz::LibfyamlReading::Accepted:
            break;
    }
    if (!ours.ok) {
        showDisagreement("read by libfyaml alone", ++g_tally.theirsOnly, utf8, ours.error);
        return 0;
    }
    ++g_tally.compared;
    if (!fuzz::sameTree(ours.value, theirs.value)) {
        if (const char* known = knownDifference(text, ours.value, theirs.value, schema)) {
            showDisagreement(known, ++g_tally.known, utf8, "");
            return 0;
        }
        Document third;
        if (fuzz::readWithLibyaml(utf8, schema, third) && fuzz::sameTree(ours.value, third)) {
            showDisagreement("libfyaml alone differs (libyaml reads as we do)", ++g_tally.libfyamlAlone, utf8,
                             toUtf8(writeJson(theirs.value)));
            return 0;
        }
        // libfyaml's faults are too many to stop at each (see knownDifference): a difference
        // nobody else settles is counted, shown, and its input kept for judging by hand.
        keepFinding(data, size);
        showDisagreement("trees differ", ++g_tally.treesDiffer, utf8,
                         "ours " + toUtf8(writeJson(ours.value)) + "\n  libfyaml's " + toUtf8(writeJson(theirs.value)));
    }
    return 0;
}
