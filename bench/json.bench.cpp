// parseJson beside RapidJSON (DOM) and nlohmann::json on generated documents, plus the memory a
// reading takes. MB/s count the UTF-8 size of the document for every library; parseJson reads
// the same document as UTF-16, as the engine receives it.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <string>
#include <thread>

#include "engine/json/json_reader.h"
#include "engine/core/text_helpers.h"

// ---- allocation counting: every operator new/delete of the program goes through here ----------
namespace {
// The readings run one at a time (the memory report uses one thread after another), so plain
// counters do.
long long gLive = 0;
long long gPeak = 0;

void* countedAlloc(std::size_t n) {
    void* p = std::malloc(n + 16);
    if (!p) std::abort();
    *static_cast<std::size_t*>(p) = n;
    gLive += static_cast<long long>(n);
    if (gLive > gPeak) gPeak = gLive;
    return static_cast<char*>(p) + 16;
}
void countedFree(void* p) noexcept {
    if (!p) return;
    char* base = static_cast<char*>(p) - 16;
    gLive -= static_cast<long long>(*reinterpret_cast<std::size_t*>(base));
    std::free(base);
}
}  // namespace

void* operator new(std::size_t n) { return countedAlloc(n); }
void* operator new[](std::size_t n) { return countedAlloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return countedAlloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return countedAlloc(n); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedFree(p); }

namespace {

// ---- generated documents ---------------------------------------------------------------------
enum Shape { kRecords = 0, kDeep = 1, kNumbers = 2 };
const char* shapeName(int s) { return s == kRecords ? "wide_object_of_records" : s == kDeep ? "deep_tree" : "array_of_numbers"; }

std::uint64_t rng = 0x9E3779B97F4A7C15ull;
std::uint64_t next() {
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return rng;
}

// One object with a key per record.
std::string makeRecords(std::size_t bytes) {
    std::string s = "{";
    for (std::size_t i = 0; s.size() < bytes; ++i) {
        if (i) s += ",";
        const std::string n = std::to_string(i);
        s += "\"record" + n + "\":{\"id\":" + n + ",\"name\":\"User " + n + "\",\"email\":\"user" + n +
             "@example.com\",\"active\":" + (i % 3 ? "true" : "false") + ",\"score\":" +
             std::to_string(static_cast<double>(next() % 100000) / 100) + ",\"tags\":[\"alpha\",\"beta\"],\"note\":" +
             (i % 5 ? "null" : "\"caf\\u00e9 \\\"quoted\\\"\\n\"") + "}";
    }
    return s + "}";
}

// An array of chains, each 500 levels deep, alternating objects and arrays.
std::string makeDeep(std::size_t bytes) {
    std::string s = "[";
    for (std::size_t c = 0; s.size() < bytes; ++c) {
        if (c) s += ",";
        std::string close;
        for (int d = 0; d < 500; ++d) {
            if (d % 2 == 0) {
                s += "{\"level\":" + std::to_string(d) + ",\"child\":";
                close += "}";
            } else {
                s += "[" + std::to_string(d) + ",\"x\",";
                close += "]";
            }
        }
        s += "null";
        s.append(close.rbegin(), close.rend());
    }
    return s + "]";
}

std::string makeNumbers(std::size_t bytes) {
    std::string s = "[";
    char buf[64];
    for (std::size_t i = 0; s.size() < bytes; ++i) {
        if (i) s += ",";
        const std::uint64_t r = next();
        switch (r % 4) {
            case 0: std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(r % 1000000)); break;
            case 1: std::snprintf(buf, sizeof buf, "-%llu.%03llu", static_cast<unsigned long long>(r % 10000), static_cast<unsigned long long>((r >> 20) % 1000)); break;
            case 2: std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(r >> 11) / 9007199254740992.0); break;
            default: std::snprintf(buf, sizeof buf, "%llue-%llu", static_cast<unsigned long long>(r % 1000), static_cast<unsigned long long>((r >> 30) % 20)); break;
        }
        s += buf;
    }
    return s + "]";
}

struct Doc {
    std::string utf8;
    std::u16string utf16;
};

const Doc& doc(int shape, int mb) {
    static std::map<std::pair<int, int>, Doc> cache;
    auto key = std::make_pair(shape, mb);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    const std::size_t bytes = static_cast<std::size_t>(mb) << 20;
    Doc d;
    d.utf8 = shape == kRecords ? makeRecords(bytes) : shape == kDeep ? makeDeep(bytes) : makeNumbers(bytes);
    d.utf16 = lumatrove::fromUtf8(d.utf8);
    return cache.emplace(key, std::move(d)).first->second;
}

// ---- benchmarks ------------------------------------------------------------------------------
void BM_parseJson(benchmark::State& state) {
    const Doc& d = doc(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    state.SetLabel(shapeName(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        lumatrove::ParseResult r = lumatrove::parseJson(d.utf16);
        if (!r.ok) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(d.utf8.size()));
}

void BM_RapidJSON(benchmark::State& state) {
    const Doc& d = doc(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    state.SetLabel(shapeName(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse(d.utf8.c_str(), d.utf8.size());
        if (doc.HasParseError()) state.SkipWithError("rapidjson failed");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(d.utf8.size()));
}

// RapidJSON with exact number reading, which parseJson always does.
void BM_RapidJSON_FullPrecision(benchmark::State& state) {
    const Doc& d = doc(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    state.SetLabel(shapeName(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse<rapidjson::kParseFullPrecisionFlag>(d.utf8.c_str(), d.utf8.size());
        if (doc.HasParseError()) state.SkipWithError("rapidjson failed");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(d.utf8.size()));
}

void BM_nlohmann(benchmark::State& state) {
    const Doc& d = doc(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    state.SetLabel(shapeName(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto j = nlohmann::json::parse(d.utf8, nullptr, false);
        if (j.is_discarded()) state.SkipWithError("nlohmann failed");
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(d.utf8.size()));
}

void shapes(benchmark::internal::Benchmark* b) {
    for (int shape : {kRecords, kDeep, kNumbers}) {
        for (int mb : {1, 20}) b->Args({shape, mb});
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_parseJson)->Apply(shapes);
BENCHMARK(BM_RapidJSON)->Apply(shapes);
BENCHMARK(BM_RapidJSON_FullPrecision)->Apply(shapes);
BENCHMARK(BM_nlohmann)->Apply(shapes);

// Peak memory during one reading of each 20 MB document, and what the finished tree holds,
// against the UTF-16 size of the text.
void printMemory() {
    std::printf("Memory of one parseJson reading (20 MB documents; goal: tree <= 2x the UTF-16 text)\n");
    for (int shape : {kRecords, kDeep, kNumbers}) {
        const Doc& d = doc(shape, 20);
        const double utf16 = static_cast<double>(d.utf16.size() * sizeof(char16_t));
        const long long base = gLive;
        gPeak = base;
        long long tree = 0;
        // Each reading runs on a fresh thread: the tree's small headers come from per-thread free
        // lists, and lists left over from an earlier reading would hide part of this tree's size.
        std::thread([&] {
            lumatrove::ParseResult r = lumatrove::parseJson(d.utf16);
            tree = gLive - base;
        }).join();
        const long long peak = gPeak - base;
        std::printf("  %-24s UTF-16 %7.1f MB  peak %7.1f MB (%.2fx)  tree %7.1f MB (%.2fx)\n", shapeName(shape),
                    utf16 / 1048576, static_cast<double>(peak) / 1048576, static_cast<double>(peak) / utf16,
                    static_cast<double>(tree) / 1048576, static_cast<double>(tree) / utf16);
    }
    std::printf("(bytes requested through operator new, without allocator overhead)\n\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // Keep freed memory in the process between iterations, as the page's WebAssembly memory does
    // (it never shrinks); otherwise every library pays page faults for its whole tree each time.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    printMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
