// The verb table of lumatrove-convert. Each verb is a thin call into the engine.
#include "cli.h"
#include "content_verbs.h"

#include "engine/json/json_reader.h"
#include "engine/query/query_reader.h"
#include "engine/xml/xml_formatter.h"
#include "engine/xml/xml_reader.h"
#include "engine/layout/scene_builder.h"
#include "engine/layout/scene_json.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace lumatrove::cli {

namespace {

// A reader's result, printed once the input it was read from is gone. These formats give a final
// line end no meaning, and a query would keep it in its last value.
template <ParseResult (*read)(std::u16string_view)>
int readVerb(InputText& input, Session& session) {
    ParseResult result = read(withoutFinalLineEnd(input.view()));
    input.release();
    return printReading(result, session);
}

ParseResult readJson(std::u16string_view in) { return parseJson(in); }
ParseResult readQuery(std::u16string_view in) { return parseQuery(in); }
ParseResult readXml(std::u16string_view in) { return parseXml(in); }

// format-xml's output may take a quarter of the machine's memory (two bytes a code unit, and room to
// grow): no file is refused for its size alone, yet a small, deeply nested one cannot take it all.
std::size_t formatXmlOutputLimit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return kFormatXmlOutputLimit;
    return std::max(kFormatXmlOutputLimit, static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 8);
}

// The graph's scene as JSON: cards in scene order, each followed by its connector.
int sceneVerb(InputText& input, Session& session) {
    DiagnosticLog log;
    const std::string json = sceneJson(*buildScene(contentText(input.view()), session.options.enhanced, log));
    session.log(log);
    Utf8Writer& out = session.output();
    out.put(json);
    out.put('\n');
    return 0;
}

}  // namespace

const std::vector<Verb>& verbs() {
    static const std::vector<Verb> table = {
        {{"read", "json"}, "read the input as JSON and print it", "lumatrove-convert read json data.json",
         "prints data.json as JSON indented by two spaces", kPrintsValue, readVerb<readJson>},
        {{"read", "xml"}, "read the input as XML and print its tree", "lumatrove-convert read xml feed.xml --to yaml",
         "prints the tree of feed.xml as YAML", kPrintsValue, readVerb<readXml>},
        {{"read", "yaml"}, "read the input as YAML and print it",
         "lumatrove-convert read yaml config.yaml -o config.json", "writes config.yaml as JSON to config.json",
         kPrintsValue, readYamlVerb},
        {{"read", "query"}, "read the query string in the input and print it",
         "echo 'https://x.test/p?a=1&a=2' | lumatrove-convert read query -",
         "prints {\"a\": [\"1\", \"2\"]} (indented): a repeated name gives an array", kPrintsValue,
         readVerb<readQuery>},
        {{"parse"}, "read the input as the kind it shows and print the value",
         "lumatrove-convert parse --enhanced a.yaml b.xml",
         "prints both values as JSON, with strings that hold documents decoded", kPrintsValue | kTakesEnhanced,
         parseVerb},
        {{"format"}, "print the input as a paste would reformat it (alias: format-paste)",
         "lumatrove-convert format < pasted.txt", "prints JSON indented, XML pretty-printed, other text as it is",
         kTakesEnhanced, formatVerb},
        {{"format-xml"}, "pretty-print the input XML", "lumatrove-convert format-xml page.xml",
         "prints page.xml with two spaces per level", 0,
         [](InputText& input, Session& session) {
             return printText(formatXml(withoutFinalLineEnd(input.view()), formatXmlOutputLimit()), session);
         }},
        {{"kind"}, "print the kind a paste of the input is given", "lumatrove-convert kind unknown.txt",
         "prints json, xml, yaml, query or unknown", kTakesEnhanced, kindVerb},
        {{"scene"}, "print the graph's cards and connectors in scene order as JSON",
         "lumatrove-convert scene --enhanced data.json", "prints the cards and connectors drawn for data.json",
         kTakesEnhanced, sceneVerb},
    };
    return table;
}

std::string_view verbAlias(std::string_view word) {
    if (word == "format-paste") return "format";
    return {};
}

}  // namespace lumatrove::cli
