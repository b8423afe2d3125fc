// The YAML writer's output read by a second reader: libfyaml reads writeYaml(tree) back to the
// same tree (key order, NaN and -0 included), at every indent. The tree comes from the input read
// as JSON or as YAML (bit 3 of the first byte); bits 0-2 give the indent.
// Deliberate limits: trees with lone surrogates are skipped (libfyaml reads UTF-8 only, and the
// writer's "\udxxx" escape has no UTF-8 form), and so are trees deeper than libfyaml's 64 levels.
// Where libfyaml differs but libyaml reads the tree back exactly, the fault is libfyaml's: counted
// and shown, not a failure.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/json/json_reader.h"
#include "engine/json/json_writer.h"
#include "engine/core/utf8_writer.h"
#include "engine/yaml/yaml_reader.h"
#include "engine/yaml/yaml_writer.h"
#include "fuzz_input.h"
#include "yaml_reference_readers.h"
#include "tree_compare.h"

namespace {

using namespace lumatrove;

std::size_t g_libfyamlFaults = 0;

bool holdsLoneSurrogate(const Value& root) {
    std::vector<std::u16string_view> texts;
    std::vector<const Value*> todo{&root};
    while (!todo.empty()) {
        const Value* v = todo.back();
        todo.pop_back();
        if (v->isString()) texts.push_back(v->asString());
        if (v->isArray()) {
            for (const Value& item : v->asArray()) todo.push_back(&item);
        } else if (v->isObject()) {
            for (const Member& m : v->asObject()) {
                texts.push_back(m.key());
                todo.push_back(&m.value());
            }
        }
    }
    for (std::u16string_view t : texts) {
        if (fromUtf8(toUtf8(t)) != t) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::catchLibfyamlCrashes();
    std::atexit([] { std::fprintf(stderr, "yaml writer vs libfyaml: %zu libfyaml faults settled by libyaml\n", g_libfyamlFaults); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int indent = 1 + data[0] % 8;
    const std::u16string text = fuzz::textFromFuzzInput(data + 1, size - 1);
    Document tree;
    if ((data[0] >> 3) & 1) {
        YamlReading r = readYaml(text);
        if (!r.ok) return 0;
        tree = std::move(r.value);
    } else {
        ParseResult r = parseJson(text);
        if (!r.ok) return 0;
        tree = std::move(r.value);
    }
    if (fuzz::treeDepth(tree) > 60 || holdsLoneSurrogate(tree)) return 0;
    const TextResult written = writeYaml(tree, YamlStyle{indent});
    if (!written.ok) return 0;  // the writer's own depth bound; its own target checks that
    const std::string yaml = toUtf8(written.text);
    const fuzz::LibfyamlReading theirs = fuzz::readWithLibfyaml(yaml, yaml::Schema::Core);
    if (theirs.outcome == fuzz::LibfyamlReading::Accepted && fuzz::sameTree(tree, theirs.value)) return 0;
    Document third;
    if (fuzz::readWithLibyaml(yaml, yaml::Schema::Core, third) && fuzz::sameTree(tree, third)) {
        if (g_libfyamlFaults++ < 20) {
            std::fprintf(stderr, "libfyaml misreads the writer's output (libyaml reads it right):\n%s\n", yaml.c_str());
        }
        return 0;
    }
    if (theirs.outcome != fuzz::LibfyamlReading::Accepted) fuzz::propertyFailed("libfyaml refuses the writer's output", written.text);
    fuzz::propertyFailed("libfyaml reads the writer's output as another tree (tree, then libfyaml's)", writeJson(tree),
                         writeJson(theirs.value));
}
