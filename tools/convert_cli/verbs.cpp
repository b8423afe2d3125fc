// The verb table of lumatrove-convert. Each verb is a thin call into the engine.
#include "cli.h"
#include "content_verbs.h"

#include "convert/json_reader.h"
#include "convert/query_reader.h"
#include "convert/xml_formatter.h"
#include "convert/xml_reader.h"
#include "graph/scene_builder.h"
#include "graph/scene_json.h"

#include <cstdio>

namespace lumatrove::cli {

// The graph's scene as JSON: cards in scene order, each followed by its connector.
static int sceneVerb(std::u16string_view in, bool enhanced) {
    DiagnosticLog log;
    const std::string json = sceneJson(*buildScene(in, enhanced, log));
    writeLog(log);
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}

const std::vector<Verb>& verbs() {
    static const std::vector<Verb> table = {
        {{"read", "json"}, "read the input as JSON and print it as JSON",
         [](std::u16string_view in) { return printReading(parseJson(in)); }},
        {{"read", "xml"}, "read the input as XML and print its tree as JSON",
         [](std::u16string_view in) { return printReading(parseXml(in)); }},
        {{"read", "query"}, "read the query string in the input and print it as JSON",
         [](std::u16string_view in) { return printReading(parseQuery(in)); }},
        {{"format-xml"}, "pretty-print the input XML",
         [](std::u16string_view in) { return printText(formatXml(in)); }},
        {{"read", "yaml"}, "read the input as YAML and print it as JSON", readYamlVerb},
        {{"parse"}, "parse the input as its kind shows and print the value as JSON",
         [](std::u16string_view in) { return parseVerb(in, false); }},
        {{"parse", "--enhanced"}, "the same, with nested strings decoded",
         [](std::u16string_view in) { return parseVerb(in, true); }},
        {{"format"}, "print the input as a paste would reformat it",
         [](std::u16string_view in) { return formatVerb(in, false); }},
        {{"format", "--enhanced"}, "the same, with nested strings decoded",
         [](std::u16string_view in) { return formatVerb(in, true); }},
        {{"format-paste"}, "the same as format",
         [](std::u16string_view in) { return formatVerb(in, false); }},
        {{"format-paste", "--enhanced"}, "the same as format --enhanced",
         [](std::u16string_view in) { return formatVerb(in, true); }},
        {{"kind"}, "print the kind a paste of the input is given",
         [](std::u16string_view in) { return kindVerb(in, false); }},
        {{"kind", "--enhanced"}, "the same, with nested strings decoded",
         [](std::u16string_view in) { return kindVerb(in, true); }},
        {{"scene"}, "print the graph's cards and connectors in scene order as JSON",
         [](std::u16string_view in) { return sceneVerb(in, false); }},
        {{"scene", "--enhanced"}, "the same, with strings decoded as their cards are drawn",
         [](std::u16string_view in) { return sceneVerb(in, true); }},
    };
    return table;
}

}  // namespace lumatrove::cli
