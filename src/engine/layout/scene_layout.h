// Lays a value tree out as cards in columns: the whole scene of one text, kept in flat arrays so
// that the page can read positions in bulk and row texts on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/content_kind.h"
#include "engine/core/result.h"
#include "engine/layout/graph_model.h"

namespace lumatrove {

// How the names of a card's rows join its CardPath (for the path hashes made while laying out).
enum class PathJoin : std::uint8_t { Bare, Dot, Bracket };

// One row of a card. Its texts are made from the value tree when asked for.
struct SceneRow {
    const Value* value = nullptr;
    const Member* member = nullptr;  // null: an array element, named by `index`
    std::uint32_t index = 0;
};

struct Scene {
    // Cards by id: the depth-first pre-order in which they were reached. Card 0, when there is one,
    // is the root card.
    std::vector<std::int32_t> depth;
    std::vector<double> y;
    std::vector<std::int32_t> rowStart;
    std::vector<std::int32_t> rowCount;
    std::vector<std::int32_t> parent;     // -1 for the root card
    std::vector<std::int32_t> parentRow;  // the row of the parent card that leads here (within that card)
    std::vector<std::int32_t> sceneIndex; // position in scene order
    std::vector<std::uint32_t> pathHash;  // of the CardPath, for findCard

    std::vector<std::int32_t> order;        // scene order (post-order): card ids
    std::vector<std::int32_t> columnStart;  // column d holds columnCards[columnStart[d], columnStart[d + 1])
    std::vector<std::int32_t> columnCards;  // card ids of each column, top to bottom
    std::vector<double> columnTops;         // where the next card of each column would start

    std::vector<SceneRow> rows;

    // The kind of the text, as parseContent found it.
    ContentKind kind = ContentKind::Unknown;

    // What the rows point into: the parsed text and the strings decoded while drawing.
    Document root;
    std::deque<Document> decoded;

    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    std::size_t cardCount() const noexcept { return depth.size(); }
    double cardX(std::size_t id) const noexcept { return double(COLUMN_STEP) * depth[id]; }
    double bodyHeight(std::size_t id) const noexcept { return double(ROW_HEIGHT) * rowCount[id]; }
    bool isRootCard(std::size_t id) const noexcept { return id == 0 && parent[0] < 0; }
    bool hasConnector(std::size_t id) const noexcept { return parent[id] >= 0; }
    // Start of the connector that leads to the card: the middle of the parent row's right edge.
    double anchorX(std::size_t id) const noexcept { return cardX(std::size_t(parent[id])) + CARD_WIDTH; }
    double anchorY(std::size_t id) const noexcept {
        return y[std::size_t(parent[id])] + double(ROW_HEIGHT) * (parentRow[id] + 1) + ROW_HEIGHT / 2.0;
    }
    // End of that connector: the middle of the card body's left edge.
    double connectorEndY(std::size_t id) const noexcept { return y[id] + ROW_HEIGHT + bodyHeight(id) / 2; }

    std::u16string rowName(std::size_t row) const;
    std::u16string rowValue(std::size_t row) const;
    // The row as the card draws it: name, value text, type and size.
    GraphEntry rowEntry(std::size_t row) const { return makeGraphEntry(rowName(row), *rows[row].value); }
    EntryType rowType(std::size_t row) const noexcept { return entryTypeOf(*rows[row].value); }
    // The CardPath of a card: cardPathOf the steps from the root to it.
    std::u16string cardPath(std::size_t id) const;
    // The first card in scene order whose CardPath is `path`, or -1.
    std::int32_t findCard(std::u16string_view path) const;
};

// Lays out a parsed value: the root's path step, then the cards depth first without recursion.
// Writes the "father path = " line of every card and, with nested-string decoding (each string read
// again by parseContent), the reader's lines, in order.
// With joinLogRuns, consecutive lines of one level become one log line joined by line feeds.
void layoutScene(Scene& scene, Document root, bool decodeNestedStrings, DiagnosticLog& log, bool joinLogRuns = false);

// FNV-1a over UTF-16 code units, continued from `hash`.
std::uint32_t pathHashOf(std::u16string_view text, std::uint32_t hash = 2166136261u) noexcept;

}  // namespace lumatrove
