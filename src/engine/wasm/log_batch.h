// The diagnostic lines of one engine call, gathered into one UTF-8 buffer: consecutive lines of one
// level form a run joined by line feeds. The page decodes the buffer once and writes each run with
// one console call, in order (lt_log_batch describes it through the named slots of page_interface.h).
#pragma once

#include "engine/core/result.h"

namespace lumatrove::wasm {

// Moves the lines into the batch, after any lines already there; empties the log.
void addToBatch(DiagnosticLog& log);

}  // namespace lumatrove::wasm
