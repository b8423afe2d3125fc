// The render verb: the graph of the input as a picture (SVG, PNG or PDF), drawn with cairo as the
// page's canvas draws it at scale 1.
#pragma once

#include "cli.h"

namespace lumatrove::cli {

int renderVerb(InputText& input, Session& session);

}  // namespace lumatrove::cli
