// The page–engine interface, defined once: the layout constants, the connector geometry, the row-type
// and kind codes, and the named slots of the scene and log headers. The engine writes the headers
// from these lists, and lt_page_interface describes the same lists to the page when the module is
// loaded (src/page/bridge/page_interface.ts), so neither side copies a number or an order by hand.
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
// level (0 information, 1 warning, 2 error), its length in bytes and its length in UTF-16 units.
#define LT_LOG_FIELDS(X) \
    X(bytes)             \
    X(byteLength)        \
    X(runCount)          \
    X(runLevels)         \
    X(runByteLengths)    \
    X(runUnitLengths)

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
