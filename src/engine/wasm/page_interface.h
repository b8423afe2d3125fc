// The page–engine interface, defined once: the layout constants, the connector geometry, the row-type
// and kind codes, and the named slots of the scene and log headers. The engine writes the headers
// from these lists, and lt_page_interface describes the same lists to the page when the module is
// loaded (src/page/bridge/page_interface.ts), so neither side copies a number or an order by hand. The
// drawing constants are read natively as well, by lumatrove-convert's pictures.
#pragma once

#include <cstdint>

#include "engine/content/content_kind.h"
#include "engine/layout/graph_model.h"

namespace lumatrove::page {

// Layout constants the page draws and hit-tests with.
#define LT_LAYOUT_CONSTANTS(X) \
    X(CARD_WIDTH)              \
    X(ROW_HEIGHT)              \
    X(COLUMN_GAP)              \
    X(CARD_GAP)                \
    X(COLUMN_STEP)             \
    X(NAME_WIDTH)

// How a card is drawn, by the page's canvas and by the command-line tool's pictures alike. A card is
// its header text (one row above the body, not filled) and a body of ROW_HEIGHT per row: a rounded
// rectangle, filled, with a one-unit outline inside its edge. A text box is one row high; its text
// sits PADDING_X in from either side, is drawn at FONT_SIZE in FONT_FAMILY with its baseline
// BASELINE below the box's top, and is cut with ELLIPSIS where it does not fit (see the text
// layout). A text longer than TEXT_PREFIX units is first measured by that prefix.
inline constexpr int CARD_RADIUS = 8;
inline constexpr int FONT_SIZE = 13;
inline constexpr int PADDING_X = 10;
inline constexpr int TEXT_PREFIX = 1024;
inline constexpr double BASELINE = ROW_HEIGHT - (ROW_HEIGHT - 0.7 * FONT_SIZE) / 2;
inline constexpr char FONT_FAMILY[] = "Consolas, monospace";
inline constexpr char ELLIPSIS[] = "...";
inline constexpr char ROOT_FILL[] = "#fff3e0";
inline constexpr char CARD_FILL[] = "#e3f2fd";
inline constexpr char OUTLINE[] = "#d0d7de";
inline constexpr char HEADER_COLOUR[] = "#666";
inline constexpr char NAME_COLOUR[] = "#24292f";
inline constexpr char VALUE_COLOUR[] = "#a11";
inline constexpr char COUNT_COLOUR[] = "#999";
inline constexpr char CONNECTOR_COLOUR[] = "#999";

#define LT_DRAWING_NUMBERS(X) \
    X(CARD_RADIUS)            \
    X(FONT_SIZE)              \
    X(PADDING_X)              \
    X(TEXT_PREFIX)            \
    X(BASELINE)
#define LT_DRAWING_TEXTS(X) \
    X(FONT_FAMILY)          \
    X(ELLIPSIS)             \
    X(ROOT_FILL)            \
    X(CARD_FILL)            \
    X(OUTLINE)              \
    X(HEADER_COLOUR)        \
    X(NAME_COLOUR)          \
    X(VALUE_COLOUR)         \
    X(COUNT_COLOUR)         \
    X(CONNECTOR_COLOUR)

// Scene header: whole numbers first, then each card array as a (pointer, length) pair. A connector
// runs from (x of the parent card + CARD_WIDTH, connectorFromY) to (x of the card, connectorToY);
// the engine computes both ends, so the page never restates how a row anchors its child.
#define LT_SCENE_COUNTS(X) \
    X(cardCount)           \
    X(rowTotal)            \
    X(columnCount)         \
    X(kind)
#define LT_SCENE_ARRAYS(X)       \
    X(depth, i32)                \
    X(y, f64)                    \
    X(rowStart, i32)             \
    X(rowCount, i32)             \
    X(parent, i32)               \
    X(parentRow, i32)            \
    X(sceneIndex, i32)           \
    X(order, i32)                \
    X(columnStart, i32)          \
    X(columnCards, i32)          \
    X(connectorFromY, f64)       \
    X(connectorToY, f64)

// Log batch header: the UTF-8 bytes of every run of same-level lines of one call, and per run its
// level (0 information, 1 warning, 2 error), its length in bytes and its length in UTF-16 units;
// ascii is 1 when every byte is below 0x80.
#define LT_LOG_FIELDS(X) \
    X(bytes)             \
    X(byteLength)        \
    X(runCount)          \
    X(runLevels)         \
    X(runByteLengths)    \
    X(runUnitLengths)    \
    X(ascii)

// The language tests answered when a text is staged: name, bit of the answer, test.
#define LT_TEXT_TESTS(X)       \
    X(json, 1, isJsonText)     \
    X(xml, 2, isXmlText)

enum class SceneSlot : int {
#define LT_COUNT_SLOT(name) name,
#define LT_ARRAY_SLOT(name, type) name, name##Length,
    LT_SCENE_COUNTS(LT_COUNT_SLOT) LT_SCENE_ARRAYS(LT_ARRAY_SLOT)
#undef LT_COUNT_SLOT
#undef LT_ARRAY_SLOT
    size_
};

enum class LogSlot : int {
#define LT_LOG_SLOT(name) name,
    LT_LOG_FIELDS(LT_LOG_SLOT)
#undef LT_LOG_SLOT
    size_
};

inline constexpr int kSceneHeaderSize = static_cast<int>(SceneSlot::size_);
inline constexpr int kLogHeaderSize = static_cast<int>(LogSlot::size_);

// Element types of the arrays, as the page views them.
using i32 = std::int32_t;
using f64 = double;

// Row types and kinds on the wire. Explicit, so the enums' order is free to change.
int rowTypeCode(EntryType type) noexcept;
int kindCode(ContentKind kind) noexcept;

// The lists above as JSON text (the description lt_page_interface parks for the page).
std::u16string describe();

}  // namespace lumatrove::page
