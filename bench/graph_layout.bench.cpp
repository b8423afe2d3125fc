// The engine's part of a graph rebuild, natively: reading the text alone, and reading plus laying
// out the scene (with and without enhanced decoding), for documents of growing size.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "engine/content/content_parser.h"
#include "engine/core/text_helpers.h"
#include "engine/layout/scene_builder.h"

namespace {

// An array of records, each giving three cards (the record, its tags, its owner).
std::u16string document(std::size_t bytes) {
    std::string out = "[";
    for (std::size_t i = 0; out.size() < bytes; ++i) {
        if (i) out += ',';
        out += "{\"id\":" + std::to_string(i) + ",\"name\":\"record " + std::to_string(i) +
               "\",\"price\":" + std::to_string(i * 1.37) + ",\"active\":" + (i % 2 ? "false" : "true") +
               ",\"tags\":[\"alpha\",\"beta\",\"gamma\"],\"owner\":{\"id\":" + std::to_string(i * 7) +
               ",\"email\":\"user" + std::to_string(i) + "@example.com\"}}";
    }
    out += "]";
    return lumatrove::fromUtf8(out);
}

void ParseOnly(benchmark::State& state) {
    const std::u16string text = document(std::size_t(state.range(0)));
    for (auto _ : state) {
        lumatrove::DiagnosticLog log;
        benchmark::DoNotOptimize(lumatrove::parseContent(text, log));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void BuildScene(benchmark::State& state) {
    const std::u16string text = document(std::size_t(state.range(0)));
    const bool enhanced = state.range(1) != 0;
    std::size_t cards = 0;
    for (auto _ : state) {
        lumatrove::DiagnosticLog log;
        auto scene = lumatrove::buildScene(text, enhanced, log, true);
        cards = scene->cardCount();
        benchmark::DoNotOptimize(scene);
    }
    state.counters["cards"] = double(cards);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

}  // namespace

BENCHMARK(ParseOnly)->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildScene)
    ->Args({100'000, 0})->Args({1'000'000, 0})->Args({10'000'000, 0})->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond);
// Freed memory stays in the process, as it does in the page's WebAssembly memory; otherwise every
// iteration pays the kernel's page faults for the large arrays again.
int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
