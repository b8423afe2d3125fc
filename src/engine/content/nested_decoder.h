// Nested-string decoding: every string inside an object or array is replaced by what
// parseContent makes of it, and objects and arrays that come from such a reading are decoded in
// turn. With `decodeNestedStrings` off the document comes back unchanged.
#pragma once

#include "engine/core/result.h"
#include "engine/core/value_tree.h"

namespace lumatrove {

// Never fails. parseContent's log lines for the strings it reads go to `log`, in visiting order
// (object members in key order, array elements from index 0, depth first). Containers on the
// way to a decoded string are rebuilt in the same document; the rest of the tree is shared.
Document decodeNested(Document document, bool decodeNestedStrings, DiagnosticLog& log);

}  // namespace lumatrove
