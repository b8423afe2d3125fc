// The card model: one row per member (GraphEntry), the steps from the root to a card (PathStep)
// and the path string that heads and identifies a card (CardPath).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/value_tree.h"

namespace lumatrove {

inline constexpr int CARD_WIDTH = 400;
inline constexpr int ROW_HEIGHT = 30;
inline constexpr int COLUMN_GAP = 80;
inline constexpr int CARD_GAP = 50;
// From one column's left edge to the next one's; and the width of a row's name column and of its value column.
inline constexpr int COLUMN_STEP = CARD_WIDTH + COLUMN_GAP;
inline constexpr int NAME_WIDTH = CARD_WIDTH / 2;

enum class EntryType : std::uint8_t { Value, Array, Object };

// "VALUE", "ARRAY" or "OBJECT".
const char* entryTypeName(EntryType type) noexcept;
EntryType entryTypeOf(const Value& value) noexcept;

// One row of a card. `obj` points into the value tree, which outlives the entry.
struct GraphEntry {
    std::u16string name;
    const Value* obj = nullptr;
    EntryType type = EntryType::Value;
    std::size_t size = 1;
    std::u16string value;
};

struct PathStep {
    std::u16string name;
    EntryType type = EntryType::Value;
    bool isRoot = false;
};

// n in decimal digits: the name of an array element's row, and the count in "[n]" and "{n}".
std::u16string decimalText(std::size_t n);

// The text of a row's value column: the string itself, NumberText, true/false, null, [n] or {n}.
std::u16string valueTextOf(const Value& value);

GraphEntry makeGraphEntry(std::u16string name, const Value& value);

// Entries of a non-empty array (named by index) or object (in member order); empty otherwise.
std::vector<GraphEntry> graphEntriesOf(const Value& value);

// Joins the step names: "[i]" after an array step, "." after any other non-root step, nothing after
// the root step of an object. Keys are used verbatim.
std::u16string cardPathOf(const std::vector<PathStep>& path);

}  // namespace lumatrove
