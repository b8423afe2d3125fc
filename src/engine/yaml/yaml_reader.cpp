/*
 * Builds one value tree from the parser's events and judges whether a text says more as YAML than
 * as bare text. Composer::run pulls the events and composeDocument dispatches them. Scalars,
 * aliases and closed collections end in deliver, which makes the node the root, an item, a key or
 * a member's value. Open collections are frames on a stack, while their members and items wait in
 * two lists shared by all depths. Weights kept beside the nodes bound what aliases could expand
 * to. A failure records its message and travels up as false.
 */
#include "engine/yaml/yaml_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "engine/core/limits.h"
#include "engine/core/number_text.h"
#include "engine/core/text_helpers.h"
#include "engine/yaml/yaml_parser.h"
#include "engine/yaml/yaml_schema.h"

namespace lumatrove {

namespace {

using yaml::Event;
using yaml::EventType;
using yaml::Mark;
using yaml::Schema;
using yaml::kCoreTagPrefix;

// Texts from this many code units on get their tree's storage reserved up front.
constexpr std::size_t kReserveFrom = std::size_t{1} << 18;

// Writes a tag for a warning: the core prefix becomes "!!", a tag starting with "!" stays as it
// is, and another full tag is wrapped as "!<...>".
std::string shortTag(const std::u16string& tag) {
    if (tag.compare(0, kCoreTagPrefix.size(), kCoreTagPrefix) == 0) return "!!" + toUtf8(tag.substr(kCoreTagPrefix.size()));
    if (!tag.empty() && tag[0] == u'!') return toUtf8(tag);
    return "!<" + toUtf8(tag) + ">";
}

// The name is a view into the given tag, so the tag must outlive it. A tag outside the core prefix
// gives nullopt.
std::optional<std::u16string_view> coreName(const std::u16string& tag) {
    if (tag.compare(0, kCoreTagPrefix.size(), kCoreTagPrefix) == 0) return std::u16string_view(tag).substr(kCoreTagPrefix.size());
    return std::nullopt;
}

// --- The flow text of a collection used as a key --------------------------------------------

bool plainSafe(std::u16string_view s) {
    // An empty text, or one with a space at either end, would not survive being read back without
    // quotes.
    if (s.empty() || s.front() == u' ' || s.back() == u' ') return false;
    if (s.front() == u'-' || s.front() == u'?') return false;
    for (char16_t c : s) {
        switch (c) {
            // These are refused at every position, even where YAML would allow them, so "a:b" gets
            // quotes too. That keeps the test free of context.
            case u':': case u',': case u'[': case u']': case u'{': case u'}': case u'#': case u'&':
            case u'*': case u'!': case u'|': case u'>': case u'\'': case u'"': case u'%': case u'@':
            case u'`': case u'\\':
                return false;
            default:
                if (c < 0x20 || c == 0x7F) return false;
        }
    }
    // A text such as "true" or "12" would read as another kind. Quoting it keeps the string "12"
    // distinct from the number 12 inside a key text.
    return yaml::plainScalarIsString(s, Schema::Core);
}

void appendQuoted(std::u16string& out, std::u16string_view s) {
    static const char16_t* hex = u"0123456789abcdef";
    out.push_back(u'"');
    for (char16_t c : s) {
        switch (c) {
            case u'"': out += u"\\\""; break;
            case u'\\': out += u"\\\\"; break;
            case u'\n': out += u"\\n"; break;
            case u'\t': out += u"\\t"; break;
            case u'\r': out += u"\\r"; break;
            default:
                // The characters that get here are below 0x80, so two hex digits are enough: 0x1F
                // is written as \x1f.
                if (c < 0x20 || c == 0x7F) {
                    out += u"\\x";
                    out.push_back(hex[(c >> 4) & 0xF]);
                    out.push_back(hex[c & 0xF]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back(u'"');
}

void appendFlowString(std::u16string& out, std::u16string_view s) {
    if (plainSafe(s)) {
        out += s;
    } else {
        appendQuoted(out, s);
    }
}

void appendFlowScalar(std::u16string& out, const Value& v) {
    switch (v.kind()) {
        case ValueKind::Null: out += u"null"; break;
        case ValueKind::Boolean: out += v.asBoolean() ? u"true" : u"false"; break;
        case ValueKind::Number: out += NumberText(v.asNumber()); break;
        case ValueKind::String: appendFlowString(out, v.asString()); break;
        default: break;
    }
}

// "[ a, b ]", "{ a: 1 }"; written without recursion. Gives up (false) as soon as the text passes
// `limit` code units, so a key never costs more than the bound however its value nests.
bool flowText(const Value& root, std::size_t limit, std::u16string& out) {
    // One open collection being written: the value and the position of its next child.
    struct Step {
        const Value* value;
        std::size_t next;
    };
    std::vector<Step> stack;
    // Writes a scalar or an empty collection at once. Other collections only get their opening
    // bracket here and a step on the stack, so the loop below writes their children. The array of
    // a and { b: 1 } thus becomes "[ a, { b: 1 } ]".
    auto open = [&](const Value& v) {
        if (v.isArray()) {
            if (v.asArray().empty()) {
                out += u"[]";
            } else {
                out += u"[ ";
                stack.push_back(Step{&v, 0});
            }
        } else if (v.isObject()) {
            if (v.asObject().empty()) {
                out += u"{}";
            } else {
                out += u"{ ";
                stack.push_back(Step{&v, 0});
            }
        } else {
            appendFlowScalar(out, v);
        }
    };
    open(root);
    while (!stack.empty()) {
        // Checked once per step, so the text may pass the limit by what one step writes before the
        // loop stops.
        if (out.size() > limit) return false;
        const Value* v = stack.back().value;
        const std::size_t i = stack.back().next;
        const bool isArray = v->isArray();
        const std::size_t n = isArray ? v->asArray().size() : v->asObject().size();
        if (i == n) {
            out += isArray ? u" ]" : u" }";
            stack.pop_back();
            continue;
        }
        if (i > 0) out += u", ";
        // Advance before calling open, which may push a step and move the stack's storage. The
        // value pointer and the position were copied out above for the same reason.
        ++stack.back().next;
        if (isArray) {
            open(v->asArray()[i]);
        } else {
            const auto& member = v->asObject().at(i);
            appendFlowString(out, member.key());
            out += u": ";
            open(member.value());
        }
    }
    // The last step, or a root that needed no step at all, has not been measured by the loop.
    return out.size() <= limit;
}

// --- The composer: events to a value tree -------------------------------------------------

// How much an item weighs for the alias bound: a fixed weight, the weight of a collection that
// holds aliases (worked out when needed), or an alias (its target's uses times weight).
struct WeightRef {
    enum Kind : std::uint8_t { Fixed, Node, Alias } kind = Fixed;
    std::uint32_t index = 0;  // Fixed: the weight; Node: a WeightNode; Alias: an anchor
};

// The weight of a collection with aliases somewhere inside: the largest fixed weight among its
// direct nodes, plus references to the nodes whose weight has to be worked out.
struct WeightNode {
    std::uint32_t fixedMax = 0;
    std::vector<WeightRef> refs;
};

// An anchor keeps its node. A finished collection's content lies in the document's blocks, which
// neither move nor get freed before the document goes, so an alias shares the node: nothing is
// copied, per anchor or per alias.
struct Anchor {
    Value value;
    // False while the anchored collection is still open, which is how an alias to an enclosing
    // node is caught.
    bool complete = false;
    // Counts the anchored node itself as well, so the first alias makes it 2.
    std::uint64_t uses = 1;
    // Set by the first alias to this anchor. From then on the weight is reused and not worked out
    // again.
    bool weightKnown = false;
    std::uint64_t weight = 0;
    WeightRef desc;
};

// A composed value on its way to deliver, with what the enclosing collection needs to know about
// it.
struct Node {
    Value value;
    WeightRef weight;
    int identity = -1;  // the anchor this node is, or refers to
    Mark start;
};

constexpr std::size_t kNoMember = static_cast<std::size_t>(-1);
// Up to this many members a key is looked up by a plain scan. A failed scan at this size or above
// builds the hash index.
constexpr std::size_t kLinearMembers = 16;

// The state of one open collection. The key fields matter to mappings only.
struct Frame {
    bool mapping = false;
    Mark start;
    int anchor = -1;
    std::uint32_t fixedMax = 0;
    std::vector<WeightRef> refs;
    // True between a key and its value; deliver uses it to tell the two apart.
    bool haveKey = false;
    // A mapping's members (a sequence's items) wait in the composer's member (item) stack from
    // here on and go into the document in one step when it closes.
    std::size_t memberStart = 0;
    std::size_t itemStart = 0;
    std::size_t replaceAt = kNoMember;  // the key is already there: its value is replaced
    // The waiting members by key, once there are more than a few: hash << 32 | position + 1,
    // 0 for an empty slot. Holding the hash spares a look at the member on nearly every miss.
    std::vector<std::uint64_t> index;
    // The text of the key that waits for its value.
    std::u16string key;
    // Kinds that have produced each key text, kept only for texts made by non-string keys.
    std::unique_ptr<std::unordered_map<std::u16string, std::uint8_t>> keyKinds;
    // Anchors already used as keys in this mapping, as the anchored node or through an alias.
    std::vector<int> keyIdentities;

    // Frames are kept from one collection to the next at the same depth, with their lists' room.
    void reset(bool isMapping, const Mark& at, std::size_t members, std::size_t items) {
        mapping = isMapping;
        start = at;
        anchor = -1;
        fixedMax = 0;
        // endCollection may have moved this list away, so clearing it also brings it back to a
        // known empty state.
        refs.clear();
        haveKey = false;
        memberStart = members;
        itemStart = items;
        replaceAt = kNoMember;
        index.clear();
        key.clear();
        keyKinds.reset();
        keyIdentities.clear();
    }
};

// Key kinds are bits in one byte. The scalar kinds use 1 << ValueKind, so their enum values must
// stay below 6 to keep clear of these two.
constexpr std::uint8_t kKindCollection = 1u << 6;
constexpr std::uint8_t kKindNaN = 1u << 7;

// Serves one text only: run moves the document and the warnings out at its end.
class Composer {
public:
    explicit Composer(std::u16string_view text)
        : parser_(text), keyTextBudget_(kYamlKeyTextFloor + kYamlKeyTextPerUnit * text.size()) {
        // A large text makes a tree of about its own size in bytes or more: one block for it
        // spares the page faults of many growing ones.
        if (text.size() >= kReserveFrom) doc_.reserve(text.size() * sizeof(char16_t));
        // Room for a small document's members, items and depth at once: a stream of many small
        // documents would otherwise grow each list step by step, for every document.
        members_.reserve(16);
        items_.reserve(16);
        stack_.reserve(4);
    }

    YamlReading run();

private:
    yaml::Parser parser_;
    // Owns the storage of the values built here, including those held by anchors and waiting in
    // the lists, until run hands it to the reading.
    Document doc_;
    // Set from the %YAML version before the first node is composed, since it decides how plain
    // scalars resolve.
    Schema schema_ = Schema::Core;
    std::vector<Frame> stack_;  // the open collections are stack_[0, depth_)
    std::size_t depth_ = 0;
    // Entries are only added, so an index stays good for the whole document. A reference does not
    // survive the next defineAnchor.
    std::vector<Anchor> anchors_;
    // Maps a name to its newest anchor.
    std::unordered_map<std::u16string, int> anchorNames_;
    std::vector<WeightNode> weightNodes_;
    // The members of the open mappings and the items of the open sequences, innermost last.
    std::vector<Member> members_;
    std::vector<Value> items_;
    // Filled when the outermost node is complete, which is also how composeDocument knows that it
    // is done.
    std::optional<Node> root_;
    bool rootTagged_ = false;
    std::size_t keyTextBudget_;  // what the flow texts of collection keys may still take
    std::string error_;

    std::vector<std::string>& warnings() { return parser_.warnings(); }
    // Keeps the first message, the one closest to the cause, and returns false so that callers can
    // return the call itself.
    bool fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }
    // The parser also returns false without an error once the stream has ended, so that case gets
    // a message of its own.
    bool nextEvent(Event& e) {
        if (!parser_.next(e)) {
            fail(parser_.error().empty() ? std::string("unexpected end of the YAML text") : parser_.error());
            return false;
        }
        return true;
    }
    // Needs depth_ > 0. The reference is lost when startCollection has to grow the stack.
    Frame& top() { return stack_[depth_ - 1]; }
    bool composeDocument();
    bool scalar(Event& e);
    bool alias(const Event& e);
    bool startCollection(Event& e, bool mapping);
    bool endCollection();
    bool deliver(Node node);
    bool takeKey(Frame& f, Node& node);
    bool checkKey(Frame& f, std::uint8_t bit, const Mark& start);
    std::size_t findMember(Frame& f, std::u16string_view key);
    void indexMember(Frame& f, std::size_t position);
    std::uint64_t evalWeight(const WeightRef& ref) const;
    int defineAnchor(const std::u16string& name);
};

// A reused name gets a new entry and the old one stays, so earlier aliases keep their target while
// later ones find the new node.
int Composer::defineAnchor(const std::u16string& name) {
    const int index = static_cast<int>(anchors_.size());
    anchors_.emplace_back();
    anchorNames_[name] = index;
    return index;
}

// Take x = [1, 1], which weighs 1, and y = [*x, *x, *x]. The three aliases bring x to 4 uses, so y
// weighs 4 * 1 = 4. The first *y makes 2 uses of y, and alias compares 2 * 4 = 8 with the bound.
std::uint64_t Composer::evalWeight(const WeightRef& ref) const {
    auto aliasWeight = [&](std::uint32_t a) {
        const Anchor& anchor = anchors_[a];
        // The cap of 2^30 keeps weights from growing without end through levels of aliases. The
        // anchor's weight is known here, because alias works it out before it creates a reference
        // of this kind.
        return std::min<std::uint64_t>(anchor.uses * anchor.weight, 1u << 30);
    };
    if (ref.kind == WeightRef::Fixed) return ref.index;
    if (ref.kind == WeightRef::Alias) return aliasWeight(ref.index);
    // A collection weighs the most of its items; nested collections fold into the same maximum.
    std::uint64_t best = 0;
    // An explicit list replaces recursion. The walk ends because a node refers only to collections
    // that closed before it and so have lower indexes.
    std::vector<std::uint32_t> pending{ref.index};
    while (!pending.empty()) {
        const WeightNode& node = weightNodes_[pending.back()];
        pending.pop_back();
        best = std::max<std::uint64_t>(best, node.fixedMax);
        for (const WeightRef& r : node.refs) {
            if (r.kind == WeightRef::Node) {
                pending.push_back(r.index);
            } else if (r.kind == WeightRef::Alias) {
                best = std::max(best, aliasWeight(r.index));
            } else {
                best = std::max<std::uint64_t>(best, r.index);
            }
        }
    }
    return best;
}

bool Composer::scalar(Event& e) {
    // Takes a key with neither tag nor anchor that is quoted, or plain and read as a string. The
    // other scalars take the long way through deliver and takeKey.
    if (!e.hasTag && e.anchor.empty() && depth_ > 0 && top().mapping && !top().haveKey &&
        (e.style != yaml::ScalarStyle::Plain || yaml::plainScalarIsString(e.value, schema_))) {
        // The common case of a plain string key: no value is built for it.
        Frame& f = top();
        // This path skips deliver, so the key's weight of 1 has to be counted here.
        f.fixedMax = std::max<std::uint32_t>(f.fixedMax, 1);
        f.key.swap(e.value);
        return checkKey(f, 1u << static_cast<int>(ValueKind::String), e.start);
    }
    Value value;
    if (!e.hasTag) {
        // Only a plain scalar is resolved by the schema; a quoted "12" stays a string.
        value = e.style == yaml::ScalarStyle::Plain ? yaml::resolvePlainScalar(doc_, e.value, schema_)
                                                   : doc_.string(e.value);
    } else if (e.tag == u"!") {
        // The non-specific tag makes even a plain 12 a string.
        value = doc_.string(e.value);
    } else if (auto name = coreName(e.tag)) {
        const yaml::ScalarTag kind = yaml::scalarTagOf(*name);
        if (kind != yaml::ScalarTag::Unknown) {
            if (auto resolved = yaml::resolveTaggedScalar(doc_, kind, e.value, schema_)) {
                value = std::move(*resolved);
            } else {
                // A misfit costs the type, not the document: the text is kept and the reader goes
                // on.
                warnings().push_back("the scalar does not fit its tag " + shortTag(e.tag) + where(e.start) +
                                     "; read as a string");
                value = doc_.string(e.value);
            }
        } else if (*name == u"binary" || *name == u"timestamp" ||
                   (schema_ == Schema::Yaml11 && (*name == u"merge" || *name == u"value"))) {
            // No kind of their own: kept as their text. "merge" and "value" are YAML 1.1 types only.
            value = doc_.string(e.value);
        } else {
            warnings().push_back("unknown tag " + shortTag(e.tag) + " on a scalar" + where(e.start) +
                                 "; read as a string");
            value = doc_.string(e.value);
        }
    } else {
        warnings().push_back("unknown tag " + shortTag(e.tag) + " on a scalar" + where(e.start) +
                             "; read as a string");
        value = doc_.string(e.value);
    }
    if (depth_ == 0 && e.hasTag) rootTagged_ = true;
    Node node;
    node.start = e.start;
    node.weight = WeightRef{WeightRef::Fixed, 1};
    if (!e.anchor.empty()) {
        // A scalar cannot contain an alias, so its anchor is complete at once. The reference is
        // taken after defineAnchor, which may move the list.
        const int a = defineAnchor(e.anchor);
        Anchor& anchor = anchors_[a];
        anchor.value = value;
        anchor.complete = true;
        anchor.desc = node.weight;
        node.identity = a;
    }
    node.value = std::move(value);
    return deliver(std::move(node));
}

bool Composer::alias(const Event& e) {
    auto it = anchorNames_.find(e.anchor);
    if (it == anchorNames_.end()) {
        return fail("the alias *" + toUtf8(e.anchor) + " has no anchor before it" + where(e.start));
    }
    const int a = it->second;
    Anchor& anchor = anchors_[a];
    // Sharing an unfinished node would make the tree contain itself.
    if (!anchor.complete) {
        return fail("the alias *" + toUtf8(e.anchor) + " lies inside the node it refers to" + where(e.start));
    }
    anchor.uses += 1;
    if (!anchor.weightKnown) {
        // The anchor is complete, so its description is final and can be weighed.
        anchor.weight = evalWeight(anchor.desc);
        anchor.weightKnown = true;
    }
    // The use just counted is included. An empty collection weighs 0, so its aliases do not reach
    // the bound.
    if (anchor.uses * anchor.weight > kYamlAliasBound) {
        return fail("too many alias expansions of &" + toUtf8(e.anchor) + where(e.start));
    }
    Node node;
    node.start = e.start;
    node.value = anchor.value;
    // Stored as a reference, not a number, so the uses are read when an enclosing anchor is
    // weighed.
    node.weight = WeightRef{WeightRef::Alias, static_cast<std::uint32_t>(a)};
    node.identity = a;
    if (depth_ == 0) rootTagged_ = false;
    return deliver(std::move(node));
}

bool Composer::startCollection(Event& e, bool mapping) {
    if (depth_ >= kMaxYamlComposerDepth) return fail("collections nested too deeply" + where(e.start));
    if (e.hasTag && e.tag != u"!") {
        bool fits = false;
        if (auto name = coreName(e.tag)) {
            if (mapping) {
                // A set, like omap and pairs below, is accepted without a warning but builds the
                // same value as an untagged collection.
                fits = *name == u"map" || *name == u"set";
            } else {
                fits = *name == u"seq" || *name == u"omap" || *name == u"pairs";
            }
        }
        if (!fits) {
            warnings().push_back("unknown tag " + shortTag(e.tag) + (mapping ? " on a mapping" : " on a sequence") +
                                 where(e.start) + "; kept as a " + (mapping ? "mapping" : "sequence"));
        }
    }
    if (depth_ == 0 && e.hasTag) rootTagged_ = true;
    // A frame left from an earlier collection at this depth is reused. Growing may move the stack,
    // so the reference is taken afterwards.
    if (depth_ == stack_.size()) stack_.emplace_back();
    Frame& frame = stack_[depth_++];
    frame.reset(mapping, e.start, members_.size(), items_.size());
    // The anchor is defined before the content is read, so an alias inside finds this unfinished
    // node and not an older one of the same name.
    if (!e.anchor.empty()) frame.anchor = defineAnchor(e.anchor);
    return true;
}

bool Composer::endCollection() {
    // Stays in place until the next collection opens at this depth, after the delivery below.
    Frame& frame = stack_[--depth_];
    Value container;
    if (frame.mapping) {
        // Repeated keys were merged as they came (see checkKey).
        container = doc_.objectOfDistinctKeys(members_.data() + frame.memberStart,
                                              members_.size() - frame.memberStart);
        // Cutting the list back leaves the parent's waiting members at its end. For { a: [1, 2] }
        // the items go into the array, items_ shrinks to where it was, and the array is then
        // delivered as the value of a.
        members_.resize(frame.memberStart);
    } else {
        container = doc_.array(items_.data() + frame.itemStart, items_.size() - frame.itemStart);
        items_.resize(frame.itemStart);
    }
    Node node;
    node.start = frame.start;
    // Without aliases inside, one number describes the whole collection and no weight node is
    // needed.
    if (frame.refs.empty()) {
        node.weight = WeightRef{WeightRef::Fixed, frame.fixedMax};
    } else {
        node.weight = WeightRef{WeightRef::Node, static_cast<std::uint32_t>(weightNodes_.size())};
        weightNodes_.push_back(WeightNode{frame.fixedMax, std::move(frame.refs)});
    }
    if (frame.anchor >= 0) {
        Anchor& anchor = anchors_[frame.anchor];
        anchor.value = container;
        anchor.complete = true;
        anchor.desc = node.weight;
        node.identity = frame.anchor;
    }
    node.value = container;
    return deliver(std::move(node));
}

// Turns a composed node into a key text and a kind bit, then lets checkKey look for a repeat.
bool Composer::takeKey(Frame& f, Node& node) {
    const Value& key = node.value;
    // The same anchored node twice is an error even for a collection or NaN, whose repeated texts
    // checkKey would accept.
    if (node.identity >= 0) {
        for (int id : f.keyIdentities) {
            if (id == node.identity) return fail("a duplicate key (the same node twice)" + where(node.start));
        }
        f.keyIdentities.push_back(node.identity);
    }
    std::uint8_t bit = 0;
    switch (key.kind()) {
        case ValueKind::Null:
            // Null gives the empty text, which it shares with the empty string; the kind bit tells
            // them apart.
            f.key.clear();
            bit = 1u << static_cast<int>(ValueKind::Null);
            break;
        case ValueKind::Boolean:
            f.key = key.asBoolean() ? u"true" : u"false";
            bit = 1u << static_cast<int>(ValueKind::Boolean);
            break;
        case ValueKind::Number:
            f.key = NumberText(key.asNumber());
            // NaN does not equal itself, so it gets its own bit and a second NaN key is not a
            // duplicate.
            bit = std::isnan(key.asNumber()) ? kKindNaN : (1u << static_cast<int>(ValueKind::Number));
            break;
        case ValueKind::String:
            f.key = node.value.asString();
            bit = 1u << static_cast<int>(ValueKind::String);
            break;
        case ValueKind::Array:
        case ValueKind::Object: {
            // flowText appends and measures the whole string, so the key must start empty.
            f.key.clear();
            // The smaller of the bound for one key and what is left for the whole text. The test
            // below picks the message by which of them applied.
            const std::size_t limit = std::min(kMaxYamlKeyText, keyTextBudget_);
            if (!flowText(key, limit, f.key)) {
                const std::string what = std::string("a ") + (key.isArray() ? "sequence" : "mapping") +
                                         " used as a mapping key makes ";
                if (limit == kMaxYamlKeyText) {
                    return fail(what + "a key text of more than " + std::to_string(kMaxYamlKeyText) + " code units" +
                                where(node.start));
                }
                return fail(what + "the key texts of collections pass their bound for this text" + where(node.start));
            }
            // Cannot go below zero: flowText succeeded, so the size is within a limit that is at
            // most the budget.
            keyTextBudget_ -= f.key.size();
            bit = kKindCollection;
            warnings().push_back(std::string("a ") + (key.isArray() ? "sequence" : "mapping") +
                                 " used as a mapping key becomes the key text \"" + toUtf8(f.key) + "\"" +
                                 where(node.start));
            break;
        }
    }
    return checkKey(f, bit, node.start);
}

std::size_t Composer::findMember(Frame& f, std::u16string_view key) {
    // The frame is the innermost one when this runs, so everything from memberStart to the end of
    // the list belongs to it.
    const std::size_t n = members_.size() - f.memberStart;
    if (f.index.empty()) {
        for (std::size_t i = f.memberStart; i < members_.size(); ++i) {
            const std::u16string_view k = members_[i].key();
            // The test for an empty key also guards the access to the first character.
            if (k.size() == key.size() && (key.empty() || (k[0] == key[0] && k == key))) return i;
        }
        if (n < kLinearMembers) return kNoMember;
        // The table must exist before indexMember is called, which does nothing without one. Its
        // size has to be a power of two for the mask to work.
        f.index.assign(64, 0);
        for (std::size_t i = f.memberStart; i < members_.size(); ++i) indexMember(f, i);
        return kNoMember;
    }
    const std::size_t mask = f.index.size() - 1;
    const std::uint32_t hash = hashKey(key);
    // The probe ends because at most half of the slots are taken, so an empty one is always met.
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t e = f.index[slot];
        if (e == 0) return kNoMember;
        // The low half holds the position within the frame plus 1: the first member is stored as
        // 1, and 1 - 1 leads back to memberStart.
        const std::size_t at = f.memberStart + static_cast<std::uint32_t>(e) - 1;
        if (static_cast<std::uint32_t>(e >> 32) == hash && members_[at].key() == key) return at;
    }
}

void Composer::indexMember(Frame& f, std::size_t position) {
    if (f.index.empty()) return;
    const std::size_t count = position - f.memberStart + 1;
    // 64 slots serve 32 members; the 33rd doubles the table to 128. The nested calls have smaller
    // counts and so do not grow it again.
    if (count * 2 > f.index.size()) {
        f.index.assign(f.index.size() * 2, 0);
        for (std::size_t i = f.memberStart; i < position; ++i) indexMember(f, i);
    }
    const std::size_t mask = f.index.size() - 1;
    const std::uint32_t hash = hashKey(members_[position].key());
    std::size_t slot = hash & mask;
    while (f.index[slot] != 0) slot = (slot + 1) & mask;
    f.index[slot] = (static_cast<std::uint64_t>(hash) << 32) | (position - f.memberStart + 1);
}

// Expects the key text in f.key. Repeats of the same comparable kind fail, while other repeats
// replace the earlier value. After 1: a, the key "1" with value b leaves one member holding b, and
// a further key 1 is then a duplicate.
bool Composer::checkKey(Frame& f, std::uint8_t bit, const Mark& start) {
    f.haveKey = true;
    constexpr std::uint8_t stringBit = 1u << static_cast<int>(ValueKind::String);
    f.replaceAt = findMember(f, f.key);
    const bool known = f.replaceAt != kNoMember;
    if (!known) {
        // String keys are not recorded, so a known key without an entry counts as a string below.
        if (bit != stringBit) {
            if (!f.keyKinds) f.keyKinds = std::make_unique<std::unordered_map<std::u16string, std::uint8_t>>();
            (*f.keyKinds)[f.key] = bit;
        }
        return true;
    }
    std::uint8_t seen = stringBit;
    if (f.keyKinds) {
        auto it = f.keyKinds->find(f.key);
        if (it != f.keyKinds->end()) seen = it->second;
    }
    const bool comparable = bit != kKindCollection && bit != kKindNaN;
    if (comparable && (seen & bit)) {
        return fail("a duplicate key \"" + toUtf8(f.key) + "\"" + where(start));
    }
    // Records the union, so a later key is compared with all kinds that have produced this text.
    if (!f.keyKinds) f.keyKinds = std::make_unique<std::unordered_map<std::u16string, std::uint8_t>>();
    (*f.keyKinds)[f.key] = static_cast<std::uint8_t>(seen | bit);
    return true;
}

// The single exit for finished nodes other than the string keys that scalar handles itself.
bool Composer::deliver(Node node) {
    if (depth_ == 0) {
        root_ = std::move(node);
        return true;
    }
    Frame& f = top();
    // Keys count towards the weight as well as values.
    if (node.weight.kind == WeightRef::Fixed) {
        f.fixedMax = std::max(f.fixedMax, node.weight.index);
    } else {
        f.refs.push_back(node.weight);
    }
    if (!f.mapping) {
        items_.push_back(node.value);
        return true;
    }
    if (!f.haveKey) return takeKey(f, node);
    // The member keeps its first position and only its value changes. The position stayed good
    // while the value was composed, as nested collections add and remove members behind it.
    if (f.replaceAt != kNoMember) {
        members_[f.replaceAt].setValue(node.value);
    } else {
        members_.push_back(doc_.member(f.key, node.value));
        indexMember(f, members_.size() - 1);
    }
    f.key.clear();
    f.haveKey = false;
    return true;
}

bool Composer::composeDocument() {
    Event e;
    for (;;) {
        if (!nextEvent(e)) return false;
        switch (e.type) {
            case EventType::Scalar:
                if (!scalar(e)) return false;
                break;
            case EventType::Alias:
                if (!alias(e)) return false;
                break;
            case EventType::SequenceStart:
                if (!startCollection(e, false)) return false;
                break;
            case EventType::MappingStart:
                if (!startCollection(e, true)) return false;
                break;
            case EventType::SequenceEnd:
            case EventType::MappingEnd:
                // Closing a frame at depth 0 would wrap depth_ around.
                if (depth_ == 0) return fail("unbalanced collection end" + where(e.start));
                if (!endCollection()) return false;
                break;
            default:
                return fail("unexpected event" + where(e.start));
        }
        // Stops right after the root node; the document's end event is left for run to check.
        if (depth_ == 0 && root_) return true;
    }
}

// Accepts an empty stream or exactly one document. Even a well-read first document is given up
// when a second one follows.
YamlReading Composer::run() {
    YamlReading reading;
    Event e;
    bool good = nextEvent(e) && e.type == EventType::StreamStart && nextEvent(e);
    if (good) {
        if (e.type == EventType::StreamEnd) {
            root_ = Node{};
        } else if (e.type == EventType::DocumentStart) {
            // Versions 1.0 and 1.1 select the older schema. Without a directive major is 0, which
            // gives Core.
            schema_ = (e.major == 1 && e.minor <= 1) ? Schema::Yaml11 : Schema::Core;
            good = composeDocument() && nextEvent(e);
            if (good && e.type != EventType::DocumentEnd) good = fail("unexpected content after the document" + where(e.start));
            if (good) {
                good = nextEvent(e);
                if (good && e.type == EventType::DocumentStart) {
                    good = fail("a second document" + where(e.start) + "; only one document is read");
                } else if (good && e.type != EventType::StreamEnd) {
                    good = fail("unexpected content after the document" + where(e.start));
                }
            }
        } else {
            good = fail("unexpected event" + where(e.start));
        }
    }
    // Taken before the error check, so a failed reading still carries its warnings.
    reading.warnings = std::move(parser_.warnings());
    if (!good || !error_.empty()) {
        reading.ok = false;
        // Covers a stop that left no message, such as a first event other than StreamStart.
        reading.error = error_.empty() ? std::string("the YAML text cannot be read") : error_;
        return reading;
    }
    reading.ok = true;
    // The root goes in before the document is moved out. On this path root_ is set, by
    // composeDocument or by the empty-stream case.
    doc_.setRoot(root_->value);
    reading.value = std::move(doc_);
    reading.explicitTag = rootTagged_;
    return reading;
}

}  // namespace

YamlReading readYaml(std::u16string_view text) {
    Composer composer(text);
    return composer.run();
}

// Logs the warnings first, so they are reported even when the text turns out to be unreadable.
ParseResult parseYaml(std::u16string_view text, DiagnosticLog& log) {
    YamlReading reading = readYaml(text);
    for (std::string& w : reading.warnings) log.push_back(LogLine{LogLevel::Warn, std::move(w)});
    if (!reading.ok) return ParseResult::failure(std::move(reading.error));
    return ParseResult::success(std::move(reading.value));
}

// Tells whether reading the text as YAML gives something other than the text itself; an unreadable
// text gives false.
bool isYamlText(std::u16string_view text, const YamlReading& reading) {
    if (!reading.ok) return false;
    if (reading.explicitTag) return true;
    const Value& v = reading.value;
    // A plain hello reads as itself and gives false, while a quoted "hello" loses its quotes and
    // gives true.
    if (v.isString()) return std::u16string_view(v.asString()) != text;
    if (v.isNumber()) {
        const std::optional<double> n = readNumberText(text);
        if (!n) return true;
        // Written as a negated equality so that NaN, which equals nothing, gives true.
        return !(v.asNumber() == *n);
    }
    return true;
}

// Logs the warnings of the reading, but reports an unreadable text only through the false result.
bool isYamlText(std::u16string_view text, DiagnosticLog& log) {
    YamlReading reading = readYaml(text);
    for (std::string& w : reading.warnings) log.push_back(LogLine{LogLevel::Warn, std::move(w)});
    return isYamlText(text, reading);
}

}  // namespace lumatrove
