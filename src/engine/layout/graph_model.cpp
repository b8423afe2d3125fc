/*
 * Turns tree values into the texts a card shows, and joins path steps into a card's path.
 * graphEntriesOf goes over the direct children of one container and makes a row from each through
 * makeGraphEntry, which gets the type and the value text from the helpers above it. A nested
 * container becomes a bracketed count, so nothing here descends more than one level.
 */
#include "engine/layout/graph_model.h"

#include "engine/core/number_text.h"

namespace lumatrove {

const char* entryTypeName(EntryType type) noexcept {
    switch (type) {
        case EntryType::Array: return "ARRAY";
        case EntryType::Object: return "OBJECT";
        case EntryType::Value: break;
    }
    return "VALUE";
}

EntryType entryTypeOf(const Value& value) noexcept {
    if (value.isArray()) return EntryType::Array;
    if (value.isObject()) return EntryType::Object;
    return EntryType::Value;
}

// Digits are stored backwards from the end of the buffer, because the remainder yields the lowest
// one first: 305 stores 5, 0, 3 and reads 305. The 24 units have room for the 20 digits of the
// largest 64-bit value.
std::u16string decimalText(std::size_t n) {
    char16_t buf[24];
    std::size_t i = sizeof(buf) / sizeof(buf[0]);
    // Tested after the body, so that 0 still gives one digit.
    do {
        buf[--i] = static_cast<char16_t>(u'0' + n % 10);
        n /= 10;
    } while (n != 0);
    return std::u16string(buf + i, buf + sizeof(buf) / sizeof(buf[0]));
}

static std::u16string bracketed(char16_t open, std::size_t n, char16_t close) {
    std::u16string out(1, open);
    out += decimalText(n);
    out += close;
    return out;
}

std::u16string valueTextOf(const Value& value) {
    switch (value.kind()) {
        case ValueKind::Array: return bracketed(u'[', value.asArray().size(), u']');
        case ValueKind::Object: return bracketed(u'{', value.asObject().size(), u'}');
        case ValueKind::String: return std::u16string(value.asString());
        case ValueKind::Number: return NumberText(value.asNumber());
        case ValueKind::Boolean: return value.asBoolean() ? u"true" : u"false";
        case ValueKind::Null: break;
    }
    return u"null";
}

GraphEntry makeGraphEntry(std::u16string name, const Value& value) {
    GraphEntry entry;
    entry.name = std::move(name);
    entry.obj = &value;
    entry.type = entryTypeOf(value);
    // A scalar keeps the default size of 1.
    if (value.isArray()) entry.size = value.asArray().size();
    if (value.isObject()) entry.size = value.asObject().size();
    entry.value = valueTextOf(value);
    return entry;
}

std::vector<GraphEntry> graphEntriesOf(const Value& value) {
    std::vector<GraphEntry> entries;
    if (value.isArray()) {
        const auto items = value.asArray();
        entries.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) entries.push_back(makeGraphEntry(decimalText(i), items[i]));
    } else if (value.isObject()) {
        const ObjectView members = value.asObject();
        entries.reserve(members.size());
        members.forEach([&](std::u16string_view key, const Value& v) {
            entries.push_back(makeGraphEntry(std::u16string(key), v));
        });
    }
    return entries;
}

// The separator depends on the step before. An object root, then a (array), 0 (object) and b give
// a[0].b; an array root, then 0, gives [0]. A key a.b gives the same path as b inside a.
std::u16string cardPathOf(const std::vector<PathStep>& path) {
    std::u16string out;
    const PathStep* previous = nullptr;
    for (const PathStep& step : path) {
        const bool afterArray = previous && previous->type == EntryType::Array;
        if (afterArray) {
            out += u'[';
        } else if (previous && !previous->isRoot) {
            out += u'.';
        }
        out += step.name;
        if (afterArray) out += u']';
        previous = &step;
    }
    return out;
}

}  // namespace lumatrove
