// Every bound the engine puts on what a text may cost: nesting, entity and alias expansion, key
// texts and output size. A text past a bound fails its reading or formatting with a message; it
// never runs out of stack or memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumatrove {

// JSON: containers may nest this deep; deeper input is a failed reading.
inline constexpr int kJsonMaxDepth = 10000;

// XML reader: at most this many elements can be open at once; one more fails the reading.
inline constexpr std::size_t kMaxOpenXmlElements = 101;
// XML pretty-printer: elements nested deeper than this fail the formatting (its output would grow
// with the square of the depth).
inline constexpr std::size_t kMaxFormatXmlDepth = 1000;
// A formatted XML text beyond this many code units is refused rather than built: nesting lets a
// small text grow by hundreds of times. The page keeps this bound; the command-line tool sets its own.
inline constexpr std::size_t kFormatXmlOutputLimit = std::size_t{1} << 26;
// XML entities: how many a document type declaration may declare, how long a value may be, and the
// growth of the text by replacements, summed over one reading (reset by each declaration).
inline constexpr std::size_t kMaxEntities = 1000;
inline constexpr std::size_t kMaxEntityValueLength = 10000;
inline constexpr std::size_t kMaxExpansionTotal = 100000;

// YAML: flow and block collections may nest this deep. The writer keeps to it too, rather than
// write what the reader would refuse.
inline constexpr std::size_t kMaxYamlNesting = 1000;
// The composer's own guard, past the scanner's bound (which already refuses deeper nesting).
inline constexpr std::size_t kMaxYamlComposerDepth = kMaxYamlNesting + 100;
// An alias expansion fails once its anchor's uses times its weight pass this.
inline constexpr std::uint64_t kYamlAliasBound = 100;
// A collection used as a key becomes its flow text, which quotes the key texts inside it; nested
// such keys double their escapes at every level. One key text may not pass this many code units...
inline constexpr std::size_t kMaxYamlKeyText = 65536;
// ...and all of them together may not pass this floor plus a few code units per code unit of the
// text, so many keys each just under the bound cannot make a small text cost much more than its size.
inline constexpr std::size_t kYamlKeyTextFloor = std::size_t{1} << 20;
inline constexpr std::size_t kYamlKeyTextPerUnit = 4;

}  // namespace lumatrove
