// readYaml beside libyaml's event parser and yaml-cpp on block-style YAML made from generated
// records (1, 4 and 16 MB). MB/s count the UTF-8 size of the document for every library;
// readYaml reads the same document as UTF-16, as the engine receives it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/text_helpers.h"
#include "engine/yaml/yaml_parser.h"
#include "engine/yaml/yaml_reader.h"

#ifdef LUMATROVE_BENCH_YAML_LIBS
#include <yaml-cpp/yaml.h>
#include <yaml.h>
#endif

namespace {

// The fixed seed gives the same number sequence in every run. The state must not be zero, since
// the shifts and XORs below would then return zero forever.
std::uint64_t rng = 0x9E3779B97F4A7C15ull;
std::uint64_t next() {
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return rng;
}

// One mapping with a key per record, in block style.
std::string makeRecords(std::size_t bytes) {
    std::string s;
    for (std::size_t i = 0; s.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        s += "record" + n + ":\n  id: " + n + "\n  name: User " + n + "\n  email: user" + n +
             "@example.com\n  active: " + (i % 3 ? "true" : "false") + "\n  score: " +
             std::to_string(static_cast<double>(next() % 100000) / 100) + "\n  tags:\n    - alpha\n    - beta\n  note: " +
             (i % 5 ? "null" : "\"caf\\u00e9 \\\"quoted\\\"\\n\"") + "\n";
    }
    return s;
}

struct Doc {
    std::string utf8;
    std::u16string utf16;
};

const Doc& doc(int mb) {
    // Map entries stay in place when other sizes are added, so references handed out earlier
    // remain valid. All benchmarks of one size share the same text.
    static std::map<int, Doc> cache;
    auto it = cache.find(mb);
    if (it != cache.end()) return it->second;
    Doc d;
    d.utf8 = makeRecords(static_cast<std::size_t>(mb) << 20);
    d.utf16 = lumatrove::fromUtf8(d.utf8);
    return cache.emplace(mb, std::move(d)).first->second;
}

void BM_readYaml(benchmark::State& state) {
    const Doc& d = doc(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        lumatrove::YamlReading r = lumatrove::readYaml(d.utf16);
        if (!r.ok) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.utf8.size()));
}
BENCHMARK(BM_readYaml)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// The reader's own event parse without the value tree: readYaml minus this is the tree's share.
void BM_readYamlEventsOnly(benchmark::State& state) {
    const Doc& d = doc(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Parsing uses up the parser, so each iteration needs a new one.
        lumatrove::yaml::Parser parser(d.utf16);
        lumatrove::yaml::Event event;
        std::size_t n = 0;
        while (parser.next(event) && event.type != lumatrove::yaml::EventType::StreamEnd) ++n;
        // The loop above also ends when next() returns false, so the error text tells a failed
        // parse from a finished one.
        if (!parser.error().empty()) state.SkipWithError(parser.error().c_str());
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.utf8.size()));
}
BENCHMARK(BM_readYamlEventsOnly)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

#ifdef LUMATROVE_BENCH_YAML_LIBS
void BM_libyamlEvents(benchmark::State& state) {
    const Doc& d = doc(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        yaml_parser_t parser;
        yaml_parser_initialize(&parser);
        // libyaml keeps a pointer to this text without copying it; the cached document outlives
        // the parser.
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(d.utf8.data()), d.utf8.size());
        yaml_event_t event;
        bool done = false;
        while (!done) {
            // A failed call leaves no event to delete. The break leaves only the inner loop, so
            // the parser is still deleted below.
            if (!yaml_parser_parse(&parser, &event)) {
                state.SkipWithError("libyaml failed");
                break;
            }
            // Read the type before the delete, which clears the event.
            done = event.type == YAML_STREAM_END_EVENT;
            yaml_event_delete(&event);
        }
        yaml_parser_delete(&parser);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.utf8.size()));
}
BENCHMARK(BM_libyamlEvents)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_yamlCppLoad(benchmark::State& state) {
    const Doc& d = doc(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Load reports malformed text by throwing, so there is no result to check. Destroying the
        // node tree falls inside the timed loop.
        YAML::Node node = YAML::Load(d.utf8);
        benchmark::DoNotOptimize(node);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.utf8.size()));
}
BENCHMARK(BM_yamlCppLoad)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

// Supplies main(), which runs the benchmarks registered above; the libyaml and yaml-cpp ones are
// among them only when LUMATROVE_BENCH_YAML_LIBS is defined.
BENCHMARK_MAIN();
