// XML reading and pretty-printing speed beside pugixml, on documents generated here: a wide list
// of records, a deep tree (repeated blocks 60 levels deep; the reader allows 101 open elements)
// and a long list of numbers. Figures are MB/s of the UTF-8 document (ASCII here, so MB of
// characters); the engine reads the same text as UTF-16.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <malloc.h>

#include <cstdio>
#include <string>

#include "engine/core/text_helpers.h"
#include "engine/xml/xml_formatter.h"
#include "engine/xml/xml_reader.h"

namespace {

// Size is checked only between records, so the text always ends on a whole record and overshoots
// targetBytes by at most one record plus the closing tag. The entity, CDATA section and comment in
// each record make the parsers leave their plain-text path.
std::string wideRecords(std::size_t targetBytes) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records>\n";
    for (std::size_t i = 0; s.size() < targetBytes; ++i) {
        const std::string n = std::to_string(i);
        s += "  <record id=\"" + n + "\" kind=\"item &amp; more\">\n";
        s += "    <name>Record number " + n + "</name>\n";
        // The two remainders drift apart to vary the digits: record 105 gives 105.8.
        s += "    <price>" + std::to_string(i % 1000) + "." + std::to_string(i % 97) + "</price>\n";
        s += "    <active>" + std::string(i % 2 ? "true" : "false") + "</active>\n";
        s += "    <tags><tag>alpha</tag><tag>beta</tag><tag>g" + n + "</tag></tags>\n";
        s += "    <note><![CDATA[free <text> " + n + "]]></note><!-- c -->\n";
        s += "  </record>\n";
    }
    return s + "</records>\n";
}

// Blocks stand side by side under the root, so the text grows while nesting stays at 61 open
// elements (root plus 60), below the reader's limit. A block is always closed before the size is
// checked again.
std::string deepTree(std::size_t targetBytes) {
    std::string s = "<root>";
    while (s.size() < targetBytes) {
        for (int d = 0; d < 60; ++d) s += "<level depth=\"" + std::to_string(d) + "\">";
        s += "leaf text";
        for (int d = 0; d < 60; ++d) s += "</level>";
        s += "\n";
    }
    return s + "</root>";
}

// Cycles through four spellings by position: items 4 to 7 give 4, -5.25, 6e-3 and 0x7.
std::string numbers(std::size_t targetBytes) {
    std::string s = "<numbers>";
    for (std::size_t i = 0; s.size() < targetBytes; ++i) {
        s += "<n>";
        switch (i % 4) {
            case 0: s += std::to_string(i); break;
            case 1: s += "-" + std::to_string(i) + ".25"; break;
            case 2: s += std::to_string(i % 1000) + "e-3"; break;
            default: s += "0x" + std::to_string(i % 10000); break;
        }
        s += "</n>";
    }
    return s + "</numbers>";
}

struct Input {
    std::string utf8;
    std::u16string utf16;
};

// Each document is generated once, on first use.
const Input& input(int which) {
    // The index must be 0, 1 or 2. The array never moves, so returned references stay valid for
    // the whole run.
    static Input inputs[3];
    Input& in = inputs[which];
    // Empty text marks a document not built yet. The benchmarks call this before their timed loop,
    // so generation and conversion are not measured.
    if (in.utf8.empty()) {
        in.utf8 = which == 0 ? wideRecords(20u << 20) : which == 1 ? deepTree(5u << 20) : numbers(10u << 20);
        in.utf16 = lumatrove::fromUtf8(in.utf8);
    }
    return in;
}

// Same order as the choices in input(); both are indexed by the benchmark's argument.
const char* const kNames[] = {"wide_records_20MB", "deep_tree_5MB", "numbers_10MB"};

void report(benchmark::State& state, std::size_t bytes) {
    state.SetLabel(kNames[state.range(0)]);
    // The library multiplies the value by the iterations and divides by the time: 20.97 MB read
    // 100 times in 2 s shows as about 1049. MB here means 1e6 bytes, while the documents are sized
    // in units of 1048576.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_parseXml(benchmark::State& state) {
    const Input& in = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The result lives inside the loop body, so freeing it is timed too, as for the pugixml
        // document below.
        lumatrove::ParseResult r = lumatrove::parseXml(in.utf16);
        if (!r.ok) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r);
    }
    report(state, in.utf8.size());
}

void BM_pugixml_parse(benchmark::State& state) {
    const Input& in = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        // load_buffer works on its own copy, which leaves the shared text intact for the next
        // iteration; that copy is part of the time. parse_default keeps neither comments nor the
        // XML declaration in the tree.
        pugi::xml_parse_result r = doc.load_buffer(in.utf8.data(), in.utf8.size(), pugi::parse_default,
                                                   pugi::encoding_utf8);
        if (!r) state.SkipWithError(r.description());
        benchmark::DoNotOptimize(doc);
    }
    report(state, in.utf8.size());
}

void BM_formatXml(benchmark::State& state) {
    const Input& in = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        lumatrove::TextResult r = lumatrove::formatXml(in.utf16);
        if (!r.ok) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r);
    }
    report(state, in.utf8.size());
}

// pugixml hands over its output in chunks, so each call must append.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

void BM_pugixml_parse_and_print(benchmark::State& state) {
    const Input& in = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_parse_result r = doc.load_buffer(in.utf8.data(), in.utf8.size(), pugi::parse_default,
                                                   pugi::encoding_utf8);
        if (!r) state.SkipWithError(r.description());
        StringWriter w;
        // Room for 1.25 times the input keeps regrowth out of the timing unless indentation adds
        // more than a quarter.
        w.out.reserve(in.utf8.size() + in.utf8.size() / 4);
        doc.save(w, "  ", pugi::format_indent);
        benchmark::DoNotOptimize(w.out);
    }
    report(state, in.utf8.size());
}

// DenseRange includes both ends, so each benchmark runs on documents 0, 1 and 2.
BENCHMARK(BM_parseXml)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pugixml_parse)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_formatXml)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pugixml_parse_and_print)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

// Freed memory stays with the process, so that neither side pays for mapping fresh pages on
// every iteration (which on this machine costs more than the parsing itself).
int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    // Must follow Initialize, which removes the flags it knows from argv; whatever is left counts
    // as unrecognized.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
