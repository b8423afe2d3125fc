// The verb table of lumatrove-convert. Each verb is a thin call into the engine.
#include "cli.h"
#include "content_verbs.h"

#include "engine/json/json_reader.h"
#include "engine/query/query_reader.h"
#include "engine/xml/xml_formatter.h"
#include "engine/xml/xml_reader.h"
#include "engine/layout/scene_builder.h"
#include "engine/layout/scene_json.h"

#include <utility>


namespace lumatrove::cli {

namespace {

// A reader's result, printed once the input it was read from is gone.
template <ParseResult (*read)(std::u16string_view)>
int readVerb(InputText& input, Session& session) {
    ParseResult result = read(input.view());
    input.release();
    return printReading(result, session);
}

ParseResult readJson(std::u16string_view in) { return parseJson(in); }
ParseResult readQuery(std::u16string_view in) { return parseQuery(in); }
ParseResult readXml(std::u16string_view in) { return parseXml(in); }

// The graph's scene as JSON: cards in scene order, each followed by its connector.
int sceneVerb(InputText& input, Session& session) {
    DiagnosticLog log;
    const std::string json = sceneJson(*buildScene(input.view(), session.options.enhanced, log));
    session.log(log);
    session.output().put(json);
    return 0;
}

}  // namespace

const std::vector<Verb>& verbs() {
    static const std::vector<Verb> table = {
        {{"read", "json"}, "read the input as JSON and print it", "lumatrove-convert read json data.json",
         kPrintsValue, readVerb<readJson>},
        {{"read", "xml"}, "read the input as XML and print its tree", "lumatrove-convert read xml feed.xml --to yaml",
         kPrintsValue, readVerb<readXml>},
        {{"read", "yaml"}, "read the input as YAML and print it",
         "lumatrove-convert read yaml config.yaml -o config.json", kPrintsValue, readYamlVerb},
        {{"read", "query"}, "read the query string in the input and print it",
         "echo 'https://x.test/p?a=1&a=2' | lumatrove-convert read query -", kPrintsValue, readVerb<readQuery>},
        {{"parse"}, "read the input as the kind it shows and print the value",
         "lumatrove-convert parse --enhanced a.yaml b.xml", kPrintsValue | kTakesEnhanced, parseVerb},
        {{"format"}, "print the input as a paste would reformat it (alias: format-paste)",
         "lumatrove-convert format < pasted.txt", kTakesEnhanced, formatVerb},
        {{"format-xml"}, "pretty-print the input XML", "lumatrove-convert format-xml page.xml", 0,
         [](InputText& input, Session& session) { return printText(formatXml(input.view()), session); }},
        {{"kind"}, "print the kind a paste of the input is given", "lumatrove-convert kind unknown.txt",
         kTakesEnhanced, kindVerb},
        {{"scene"}, "print the graph's cards and connectors in scene order as JSON",
         "lumatrove-convert scene --enhanced data.json", kTakesEnhanced, sceneVerb},
    };
    return table;
}

std::string_view verbAlias(std::string_view word) {
    if (word == "format-paste") return "format";
    return {};
}

}  // namespace lumatrove::cli
