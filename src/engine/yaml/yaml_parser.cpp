/*
 * Turns the scanner's tokens into YAML events, one for each successful call of next(), without
 * building a tree or recursing into nested nodes. state_ names the handler for the coming call,
 * and states_ holds the states to return to once the nodes now open are finished. A handler pushes
 * its follow-up state before parseNode, which pops it at once for a scalar or alias; for a
 * collection it stays stacked until the end event pops it. The first error is kept in error_ and
 * stops further events.
 */
#include "engine/yaml/yaml_parser.h"

#include "engine/core/text_helpers.h"
#include "engine/yaml/yaml_schema.h"

namespace lumatrove::yaml {

Parser::Parser(std::u16string_view text) : scanner_(text) {}

// Looks at the current token without consuming it. A null result leaves error_ set, either to the
// scanner's own message or to a general one, so callers can simply return false.
Token* Parser::peek() {
    Token* token = scanner_.peek();
    if (!token && error_.empty()) {
        error_ = scanner_.failed() ? scanner_.error() : "unexpected end of the token stream";
    }
    return token;
}

// Records the error with its position, unless an earlier one is already held, and returns false so
// that handlers can write "return fail(...)".
bool Parser::fail(const Mark& m, const char* what) {
    if (error_.empty()) error_ = what + where(m);
    state_ = State::End;
    return false;
}

// Takes the state to resume once a node is complete. The stack must not be empty: each call relies
// on a push made earlier, when the enclosing construct or document was entered.
Parser::State Parser::popState() {
    State s = states_.back();
    states_.pop_back();
    return s;
}

// Clears an event for reuse; its strings keep their room, which they trade with the tokens' (by
// swapping), so scalars cost no allocation once the first few have gone through.
void Parser::resetEvent(Event& e) {
    e.type = EventType::StreamStart;
    e.style = ScalarStyle::Plain;
    e.flow = false;
    e.hasTag = false;
    e.start = Mark{};
    e.anchor.clear();
    e.tag.clear();
    e.value.clear();
    e.major = e.minor = 0;
}

// The reset runs before start is read, so start must not refer to e.start itself; callers pass a
// token's mark or a local copy.
void Parser::setEvent(Event& e, EventType type, const Mark& start) {
    resetEvent(e);
    e.type = type;
    e.start = start;
}

// Stands in for a node that the text leaves out: a plain scalar with an empty value, no tag and no
// anchor. It neither consumes a token nor touches state_, so the caller must set the following
// state itself.
bool Parser::emptyScalar(Event& e, const Mark& m) {
    setEvent(e, EventType::Scalar, m);
    return true;
}

// Produces the next event in e. A false result means an error if error_ is set, and otherwise that
// StreamEnd was already delivered. For the block mapping "a: 1", successive calls give
// MappingStart, the scalar "a", the scalar "1" and MappingEnd.
bool Parser::next(Event& e) {
    if (!error_.empty()) return false;
    switch (state_) {
        case State::StreamStart: return parseStreamStart(e);
        case State::ImplicitDocumentStart: return parseDocumentStart(e, true);
        case State::DocumentStart: return parseDocumentStart(e, false);
        case State::DocumentContent: return parseDocumentContent(e);
        case State::DocumentEnd: return parseDocumentEnd(e);
        case State::BlockNode: return parseNode(e, true, false);
        case State::BlockSequenceFirstEntry: return parseBlockSequenceEntry(e, true);
        case State::BlockSequenceEntry: return parseBlockSequenceEntry(e, false);
        case State::IndentlessSequenceEntry: return parseIndentlessSequenceEntry(e);
        case State::BlockMappingFirstKey: return parseBlockMappingKey(e, true);
        case State::BlockMappingKey: return parseBlockMappingKey(e, false);
        case State::BlockMappingValue: return parseBlockMappingValue(e);
        case State::FlowSequenceFirstEntry: return parseFlowSequenceEntry(e, true);
        case State::FlowSequenceEntry: return parseFlowSequenceEntry(e, false);
        case State::FlowSequenceEntryMappingKey: return parseFlowSequenceEntryMappingKey(e);
        case State::FlowSequenceEntryMappingValue: return parseFlowSequenceEntryMappingValue(e);
        case State::FlowSequenceEntryMappingEnd: return parseFlowSequenceEntryMappingEnd(e);
        case State::FlowMappingFirstKey: return parseFlowMappingKey(e, true);
        case State::FlowMappingKey: return parseFlowMappingKey(e, false);
        case State::FlowMappingValue: return parseFlowMappingValue(e, false);
        case State::FlowMappingEmptyValue: return parseFlowMappingValue(e, true);
        case State::End: return false;
    }
    return false;
}

bool Parser::parseStreamStart(Event& e) {
    const Token* token = peek();
    if (!token) return false;
    if (token->type != TokenType::StreamStart) return fail(token->start, "did not find the start of the stream");
    setEvent(e, EventType::StreamStart, token->start);
    scanner_.next();
    state_ = State::ImplicitDocumentStart;
    return true;
}

// Reads the directives in front of a "---", dropping those of the previous document first. The
// caller's token pointer is moved along, so on success it stands at the first token that is no
// directive.
bool Parser::processDirectives(const Token*& token) {
    major_ = minor_ = 0;
    tagDirectives_.clear();
    while (token->type == TokenType::VersionDirective || token->type == TokenType::TagDirective) {
        if (token->type == TokenType::VersionDirective) {
            // Zero means no version seen yet; this works as a marker because only major version 1
            // is accepted.
            if (major_ != 0) return fail(token->start, "a second %YAML directive");
            if (token->major != 1) return fail(token->start, "an unsupported YAML version");
            major_ = token->major;
            minor_ = token->minor;
            // A higher minor version is only warned about. For 1.3, minor_ stays 3 and is passed
            // on in the DocumentStart event.
            if (minor_ > 2) {
                scanner_.warnings().push_back("YAML version 1." + std::to_string(minor_) +
                                              " read as 1.2" + where(token->start));
            }
        } else {
            // For a tag directive, the token's value is the handle and its suffix is the prefix
            // that the handle stands for. Declaring the same handle twice in one document is an
            // error, even with an equal prefix.
            for (const auto& d : tagDirectives_) {
                if (d.first == token->value) return fail(token->start, "a tag handle declared twice");
            }
            tagDirectives_.emplace_back(token->value, token->suffix);
        }
        scanner_.next();
        token = peek();
        if (!token) return false;
    }
    return true;
}

// Opens a document or ends the stream. With implicit set, which holds only at the start of the
// stream, content may begin without "---"; later documents need the marker. A stream without
// documents goes straight to StreamEnd.
bool Parser::parseDocumentStart(Event& e, bool implicit) {
    const Token* token = peek();
    if (!token) return false;
    if (!implicit) {
        // Several "..." markers in a row are skipped as one, and they permit directives to follow.
        while (token->type == TokenType::DocumentEnd) {
            lastDocumentEndExplicit_ = true;
            scanner_.next();
            token = peek();
            if (!token) return false;
        }
    }
    if (implicit && token->type != TokenType::VersionDirective && token->type != TokenType::TagDirective &&
        token->type != TokenType::DocumentStart && token->type != TokenType::StreamEnd &&
        token->type != TokenType::DocumentEnd) {
        // A bare document has no directives. The token seen here is the start of its content, so
        // it is left for parseNode, and DocumentEnd is stacked as the state after the root node.
        major_ = minor_ = 0;
        tagDirectives_.clear();
        states_.push_back(State::DocumentEnd);
        state_ = State::BlockNode;
        setEvent(e, EventType::DocumentStart, token->start);
        return true;
    }
    if (implicit && token->type == TokenType::DocumentEnd) {
        // A "..." with nothing before it closes no document.
        scanner_.next();
        state_ = State::DocumentStart;
        return parseDocumentStart(e, false);
    }
    if (token->type != TokenType::StreamEnd) {
        // Without a "..." after the previous document, a directive is refused here before it is
        // read.
        if ((token->type == TokenType::VersionDirective || token->type == TokenType::TagDirective) &&
            !lastDocumentEndExplicit_) {
            return fail(token->start, "directives after a document need a '...' marker before them");
        }
        // Copied before the directives are consumed, so that the event starts at the first
        // directive, if there is one, and not at the "---".
        const Mark start = token->start;
        if (!processDirectives(token)) return false;
        if (token->type != TokenType::DocumentStart) return fail(token->start, "did not find the expected '---'");
        scanner_.next();
        states_.push_back(State::DocumentEnd);
        // Unlike the bare form, a "---" may have nothing after it, so the content state checks for
        // that first.
        state_ = State::DocumentContent;
        setEvent(e, EventType::DocumentStart, start);
        e.major = major_;
        e.minor = minor_;
        return true;
    }
    setEvent(e, EventType::StreamEnd, token->start);
    scanner_.next();
    state_ = State::End;
    return true;
}

// Handles what follows "---". When the next token already belongs to a document boundary, the root
// is an empty scalar, and the DocumentEnd state stacked by parseDocumentStart is popped here
// because parseNode does not run.
bool Parser::parseDocumentContent(Event& e) {
    const Token* token = peek();
    if (!token) return false;
    if (token->type == TokenType::VersionDirective || token->type == TokenType::TagDirective ||
        token->type == TokenType::DocumentStart || token->type == TokenType::DocumentEnd ||
        token->type == TokenType::StreamEnd) {
        state_ = popState();
        return emptyScalar(e, token->start);
    }
    return parseNode(e, true, false);
}

// Closes the document after its root node. Only a "..." is consumed; a "---", a directive or the
// end of the stream closes the document too but stays for parseDocumentStart. Other tokens, such
// as a second root node, are an error.
bool Parser::parseDocumentEnd(Event& e) {
    const Token* token = peek();
    if (!token) return false;
    setEvent(e, EventType::DocumentEnd, token->start);
    lastDocumentEndExplicit_ = false;
    if (token->type == TokenType::DocumentEnd) {
        lastDocumentEndExplicit_ = true;
        scanner_.next();
    } else if (token->type != TokenType::StreamEnd && token->type != TokenType::DocumentStart &&
               token->type != TokenType::VersionDirective && token->type != TokenType::TagDirective) {
        return fail(token->start, "did not find the expected end of the document");
    }
    state_ = State::DocumentStart;
    return true;
}

// Reads one node: an alias, or optional anchor and tag followed by content. The caller must have
// stacked the state that follows the node. block permits block collections, which are refused
// inside flow ones; indentlessSequence permits a "-" list directly under a mapping key or value.
bool Parser::parseNode(Event& e, bool block, bool indentlessSequence) {
    Token* token = peek();
    if (!token) return false;
    resetEvent(e);
    // The event starts at the first token of the node, so an anchor or tag counts as part of it.
    e.start = token->start;
    if (token->type == TokenType::Alias) {
        e.type = EventType::Alias;
        // For an alias, the anchor field holds the name referred to. The swap must come before
        // scanner_.next(), while the token is still the current one.
        e.anchor.swap(token->value);
        scanner_.next();
        state_ = popState();
        return true;
    }
    bool haveAnchor = false;
    bool haveTag = false;
    std::u16string handle;
    std::u16string suffix;
    Mark tagMark;
    // Two rounds take an anchor and a tag in either order. A repeated kind leaves the loop early,
    // and the check after it reports that as well as a third property.
    for (int i = 0; i < 2; ++i) {
        if (token->type == TokenType::Anchor && !haveAnchor) {
            haveAnchor = true;
            e.anchor.swap(token->value);
        } else if (token->type == TokenType::Tag && !haveTag) {
            haveTag = true;
            handle = std::move(token->value);
            suffix = std::move(token->suffix);
            tagMark = token->start;
        } else {
            break;
        }
        scanner_.next();
        token = peek();
        if (!token) return false;
    }
    if (token->type == TokenType::Anchor || token->type == TokenType::Tag) {
        return fail(token->start, "a node with two anchors or two tags");
    }
    if (haveTag) {
        e.hasTag = true;
        if (handle.empty()) {
            e.tag = suffix;  // verbatim, or "!" alone
        } else {
            bool found = false;
            // Declared handles are searched before the built-in ones, so a directive can redefine
            // "!" or "!!". With "!e!" declared as "tag:x:", the suffix "int" gives "tag:x:int".
            for (const auto& d : tagDirectives_) {
                if (d.first == handle) {
                    e.tag = d.second + suffix;
                    found = true;
                    break;
                }
            }
            if (!found) {
                if (handle == u"!") {
                    e.tag = u"!" + suffix;
                } else if (handle == u"!!") {
                    e.tag = std::u16string(kCoreTagPrefix) + suffix;
                } else {
                    return fail(tagMark, "an undeclared tag handle");
                }
            }
        }
    }
    const Mark start = e.start;
    // The "-" is not consumed, since parseIndentlessSequenceEntry expects to find it for the first
    // entry.
    if (indentlessSequence && token->type == TokenType::BlockEntry) {
        e.type = EventType::SequenceStart;
        state_ = State::IndentlessSequenceEntry;
        return true;
    }
    switch (token->type) {
        case TokenType::Scalar:
            e.type = EventType::Scalar;
            e.style = token->style;
            e.value.swap(token->value);
            e.start = start;
            scanner_.next();
            state_ = popState();
            return true;
        // The collection cases below consume nothing and pop nothing. The start token is skipped
        // by the handler called with first set, and the stacked state waits for the matching end
        // event.
        case TokenType::FlowSequenceStart:
            e.type = EventType::SequenceStart;
            e.flow = true;
            state_ = State::FlowSequenceFirstEntry;
            return true;
        case TokenType::FlowMappingStart:
            e.type = EventType::MappingStart;
            e.flow = true;
            state_ = State::FlowMappingFirstKey;
            return true;
        case TokenType::BlockSequenceStart:
            if (!block) break;
            e.type = EventType::SequenceStart;
            state_ = State::BlockSequenceFirstEntry;
            return true;
        case TokenType::BlockMappingStart:
            if (!block) break;
            e.type = EventType::MappingStart;
            state_ = State::BlockMappingFirstKey;
            return true;
        default:
            break;
    }
    // An anchor or tag with no content after it, as in "a: !!str", makes an empty plain scalar
    // that keeps those properties. The token at hand belongs to what follows and is not consumed.
    if (haveAnchor || haveTag) {
        e.type = EventType::Scalar;
        e.style = ScalarStyle::Plain;
        state_ = popState();
        return true;
    }
    return fail(token->start, "did not find the expected node content");
}

// Gives one entry of a block sequence or its end. first is set only for the opening call, which
// still has to skip the start token.
bool Parser::parseBlockSequenceEntry(Event& e, bool first) {
    if (first) scanner_.next();  // BlockSequenceStart
    const Token* token = peek();
    if (!token) return false;
    if (token->type == TokenType::BlockEntry) {
        // The end of the "-" is kept as the position of a possible empty entry, because the token
        // is consumed next.
        const Mark m = token->end;
        scanner_.next();
        token = peek();
        if (!token) return false;
        // Another "-" or the end of the block means this entry is empty: "- a", "-", "- b" on
        // three lines give "a", an empty scalar and "b".
        if (token->type != TokenType::BlockEntry && token->type != TokenType::BlockEnd) {
            states_.push_back(State::BlockSequenceEntry);
            return parseNode(e, true, false);
        }
        state_ = State::BlockSequenceEntry;
        return emptyScalar(e, m);
    }
    if (token->type == TokenType::BlockEnd) {
        state_ = popState();
        setEvent(e, EventType::SequenceEnd, token->start);
        scanner_.next();
        return true;
    }
    return fail(token->start, "did not find the expected '-' of a block sequence");
}

// Handles a list whose "-" stands no deeper than its parent key. Such a list has no start or end
// token of its own, so the first token that is not a "-" ends it.
bool Parser::parseIndentlessSequenceEntry(Event& e) {
    const Token* token = peek();
    if (!token) return false;
    if (token->type == TokenType::BlockEntry) {
        const Mark m = token->end;
        scanner_.next();
        token = peek();
        if (!token) return false;
        // Key and Value also mark an empty entry here, because they can belong to the surrounding
        // mapping.
        if (token->type != TokenType::BlockEntry && token->type != TokenType::Key &&
            token->type != TokenType::Value && token->type != TokenType::BlockEnd) {
            states_.push_back(State::IndentlessSequenceEntry);
            return parseNode(e, true, false);
        }
        state_ = State::IndentlessSequenceEntry;
        return emptyScalar(e, m);
    }
    // The token is left alone: it belongs to the parent. In "a:", "- 1", "b: 2" on three lines, it
    // is the Key in front of "b".
    state_ = popState();
    setEvent(e, EventType::SequenceEnd, token->start);
    return true;
}

// Gives a key of a block mapping or the end of the mapping. Each key leads to BlockMappingValue,
// which always supplies a value, so key and value events stay paired.
bool Parser::parseBlockMappingKey(Event& e, bool first) {
    if (first) scanner_.next();  // BlockMappingStart
    const Token* token = peek();
    if (!token) return false;
    if (token->type == TokenType::Key) {
        const Mark m = token->end;
        scanner_.next();
        token = peek();
        if (!token) return false;
        if (token->type != TokenType::Key && token->type != TokenType::Value && token->type != TokenType::BlockEnd) {
            // The value state is stacked before the key is parsed, so that a key which is itself a
            // collection returns there after its end event.
            states_.push_back(State::BlockMappingValue);
            return parseNode(e, true, true);
        }
        state_ = State::BlockMappingValue;
        return emptyScalar(e, m);
    }
    // The Value token stays in place, since parseBlockMappingValue needs it to find the value.
    if (token->type == TokenType::Value) {
        // ": v" with no key: the key is empty.
        state_ = State::BlockMappingValue;
        return emptyScalar(e, token->start);
    }
    if (token->type == TokenType::BlockEnd) {
        state_ = popState();
        setEvent(e, EventType::MappingEnd, token->start);
        scanner_.next();
        return true;
    }
    return fail(token->start, "did not find the expected key of a block mapping");
}

// Gives the value for the key just delivered, then returns to the keys.
bool Parser::parseBlockMappingValue(Event& e) {
    const Token* token = peek();
    if (!token) return false;
    if (token->type == TokenType::Value) {
        const Mark m = token->end;
        scanner_.next();
        token = peek();
        if (!token) return false;
        if (token->type != TokenType::Key && token->type != TokenType::Value && token->type != TokenType::BlockEnd) {
            states_.push_back(State::BlockMappingKey);
            return parseNode(e, true, true);
        }
        state_ = State::BlockMappingKey;
        return emptyScalar(e, m);
    }
    // The key had no ":" after it, as with "? a" followed by "? b". The value is empty, and the
    // token is left for parseBlockMappingKey to judge.
    state_ = State::BlockMappingKey;
    return emptyScalar(e, token->start);
}

// Gives one entry of a flow sequence or its end. Entries after the first need a "," before them;
// one trailing comma is accepted, so "[a, ]" has a single entry, while "[a,,b]" and "[,]" fail.
bool Parser::parseFlowSequenceEntry(Event& e, bool first) {
    if (first) scanner_.next();  // FlowSequenceStart
    const Token* token = peek();
    if (!token) return false;
    if (token->type != TokenType::FlowSequenceEnd) {
        if (!first) {
            if (token->type == TokenType::FlowEntry) {
                scanner_.next();
                token = peek();
                if (!token) return false;
            } else {
                return fail(token->start, "did not find the expected ',' or ']'");
            }
        }
        if (token->type == TokenType::Key || token->type == TokenType::Value) {
            // A single pair "[a: b]", "[? a : b]" or "[: b]": a mapping of one entry.
            state_ = State::FlowSequenceEntryMappingKey;
            resetEvent(e);
            e.type = EventType::MappingStart;
            e.flow = true;
            e.start = token->start;
            return true;
        }
        if (token->type == TokenType::FlowEntry) return fail(token->start, "an empty entry in a flow sequence");
        // Tested again because a trailing comma may have been skipped since the first test.
        if (token->type != TokenType::FlowSequenceEnd) {
            states_.push_back(State::FlowSequenceEntry);
            return parseNode(e, false, false);
        }
    }
    state_ = popState();
    setEvent(e, EventType::SequenceEnd, token->start);
    scanner_.next();
    return true;
}

// Reads the key of a single pair. The token is Key or Value, as parseFlowSequenceEntry checked
// without consuming it; a Value means an empty key and is left for the value handler.
bool Parser::parseFlowSequenceEntryMappingKey(Event& e) {
    const Token* token = peek();
    if (!token) return false;
    if (token->type == TokenType::Value) {
        state_ = State::FlowSequenceEntryMappingValue;
        return emptyScalar(e, token->start);
    }
    const Mark m = token->end;
    scanner_.next();  // Key
    token = peek();
    if (!token) return false;
    if (token->type != TokenType::Value && token->type != TokenType::FlowEntry &&
        token->type != TokenType::FlowSequenceEnd) {
        states_.push_back(State::FlowSequenceEntryMappingValue);
        return parseNode(e, false, false);
    }
    state_ = State::FlowSequenceEntryMappingValue;
    return emptyScalar(e, m);
}

// Reads the value of a single pair. It is empty both when ":" is absent, as in "[? a]", and when
// "," or "]" follows the ":".
bool Parser::parseFlowSequenceEntryMappingValue(Event& e) {
    const Token* token = peek();
    if (!token) return false;
    if (token->type == TokenType::Value) {
        scanner_.next();
        token = peek();
        if (!token) return false;
        if (token->type != TokenType::FlowEntry && token->type != TokenType::FlowSequenceEnd) {
            states_.push_back(State::FlowSequenceEntryMappingEnd);
            return parseNode(e, false, false);
        }
    }
    state_ = State::FlowSequenceEntryMappingEnd;
    return emptyScalar(e, token->start);
}

// Closes the one-entry mapping. No token stands for this end, so nothing is consumed and the ","
// or "]" is left for parseFlowSequenceEntry.
bool Parser::parseFlowSequenceEntryMappingEnd(Event& e) {
    const Token* token = peek();
    if (!token) return false;
    state_ = State::FlowSequenceEntry;
    setEvent(e, EventType::MappingEnd, token->start);
    return true;
}

// Gives a key of a flow mapping or its end, with the comma rules of flow sequences: "{a: 1, }" is
// accepted and "{a: 1,, b: 2}" is not.
bool Parser::parseFlowMappingKey(Event& e, bool first) {
    if (first) scanner_.next();  // FlowMappingStart
    const Token* token = peek();
    if (!token) return false;
    if (token->type != TokenType::FlowMappingEnd) {
        if (!first) {
            if (token->type == TokenType::FlowEntry) {
                scanner_.next();
                token = peek();
                if (!token) return false;
            } else {
                return fail(token->start, "did not find the expected ',' or '}'");
            }
        }
        if (token->type == TokenType::Key) {
            const Mark m = token->end;
            scanner_.next();
            token = peek();
            if (!token) return false;
            if (token->type != TokenType::Value && token->type != TokenType::FlowEntry &&
                token->type != TokenType::FlowMappingEnd) {
                states_.push_back(State::FlowMappingValue);
                return parseNode(e, false, false);
            }
            state_ = State::FlowMappingValue;
            return emptyScalar(e, m);
        }
        if (token->type == TokenType::Value) {
            state_ = State::FlowMappingValue;
            return emptyScalar(e, token->start);
        }
        if (token->type == TokenType::FlowEntry) return fail(token->start, "an empty entry in a flow mapping");
        if (token->type != TokenType::FlowMappingEnd) {
            // An entry with neither a Key nor a Value token is a lone node, as in "{a, b: 1}". It
            // becomes a key, and the stacked state adds an empty value, so "a" still forms a pair.
            states_.push_back(State::FlowMappingEmptyValue);
            return parseNode(e, false, false);
        }
    }
    state_ = popState();
    setEvent(e, EventType::MappingEnd, token->start);
    scanner_.next();
    return true;
}

// Gives the value of a flow mapping entry. With empty set, the key was a lone node and the value
// is empty without looking for a ":"; a token that is neither "," nor "}" is then rejected by
// parseFlowMappingKey.
bool Parser::parseFlowMappingValue(Event& e, bool empty) {
    const Token* token = peek();
    if (!token) return false;
    if (empty) {
        state_ = State::FlowMappingKey;
        return emptyScalar(e, token->start);
    }
    if (token->type == TokenType::Value) {
        scanner_.next();
        token = peek();
        if (!token) return false;
        if (token->type != TokenType::FlowEntry && token->type != TokenType::FlowMappingEnd) {
            states_.push_back(State::FlowMappingKey);
            return parseNode(e, false, false);
        }
    }
    state_ = State::FlowMappingKey;
    return emptyScalar(e, token->start);
}

}  // namespace lumatrove::yaml
