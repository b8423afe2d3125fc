// The YAML event parser: turns the token stream into node events (document, collection and
// scalar starts and ends, aliases) with tags resolved against the %TAG directives. It keeps an
// explicit stack of states, so deep nesting costs heap, not call stack.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/yaml/yaml_scanner.h"

namespace lumatrove::yaml {

enum class EventType : std::uint8_t {
    StreamStart,
    StreamEnd,
    DocumentStart,
    DocumentEnd,
    Alias,
    Scalar,
    SequenceStart,
    SequenceEnd,
    MappingStart,
    MappingEnd,
};

struct Event {
    EventType type = EventType::StreamStart;
    ScalarStyle style = ScalarStyle::Plain;
    bool flow = false;        // collection written in flow style
    bool hasTag = false;      // an explicit tag was given ("!" included)
    Mark start;
    std::u16string anchor;    // Alias: the name it refers to
    std::u16string tag;       // resolved tag: "!" for the non-specific tag, else the full tag
    std::u16string value;     // Scalar text
    int major = 0;            // DocumentStart: %YAML version, 0 when none was given
    int minor = 0;
};

class Parser {
public:
    explicit Parser(std::u16string_view text);

    // Reads the next event; false on an error (see error()) or after StreamEnd.
    bool next(Event& event);

    const std::string& error() const noexcept { return error_; }
    std::vector<std::string>& warnings() noexcept { return scanner_.warnings(); }

private:
    enum class State : std::uint8_t {
        StreamStart,
        ImplicitDocumentStart,
        DocumentStart,
        DocumentContent,
        DocumentEnd,
        BlockNode,
        BlockSequenceFirstEntry,
        BlockSequenceEntry,
        IndentlessSequenceEntry,
        BlockMappingFirstKey,
        BlockMappingKey,
        BlockMappingValue,
        FlowSequenceFirstEntry,
        FlowSequenceEntry,
        FlowSequenceEntryMappingKey,
        FlowSequenceEntryMappingValue,
        FlowSequenceEntryMappingEnd,
        FlowMappingFirstKey,
        FlowMappingKey,
        FlowMappingValue,
        FlowMappingEmptyValue,
        End,
    };

    Scanner scanner_;
    State state_ = State::StreamStart;
    std::vector<State> states_;
    std::vector<std::pair<std::u16string, std::u16string>> tagDirectives_;
    int major_ = 0;
    int minor_ = 0;
    bool lastDocumentEndExplicit_ = true;
    std::string error_;

    Token* peek();
    bool fail(const Mark& m, const char* what);
    bool parseStreamStart(Event& e);
    bool parseDocumentStart(Event& e, bool implicit);
    bool parseDocumentContent(Event& e);
    bool parseDocumentEnd(Event& e);
    bool parseNode(Event& e, bool block, bool indentlessSequence);
    bool parseBlockSequenceEntry(Event& e, bool first);
    bool parseIndentlessSequenceEntry(Event& e);
    bool parseBlockMappingKey(Event& e, bool first);
    bool parseBlockMappingValue(Event& e);
    bool parseFlowSequenceEntry(Event& e, bool first);
    bool parseFlowSequenceEntryMappingKey(Event& e);
    bool parseFlowSequenceEntryMappingValue(Event& e);
    bool parseFlowSequenceEntryMappingEnd(Event& e);
    bool parseFlowMappingKey(Event& e, bool first);
    bool parseFlowMappingValue(Event& e, bool empty);
    bool processDirectives(const Token*& token);
    static void resetEvent(Event& e);
    void setEvent(Event& e, EventType type, const Mark& start);
    bool emptyScalar(Event& e, const Mark& m);
    State popState();
};

}  // namespace lumatrove::yaml
