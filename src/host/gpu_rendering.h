// Whether the machine can draw with a graphics processor. Without one, the web view's GL compositing
// runs on Mesa's software rasterizer, whose threads take the processor from the page: on two cores
// a keystroke or a paste then shows a third to a half later than with the web view drawing into
// plain memory, and frames come every 45-120 ms instead of every 17-20.
#pragma once

#include <string>

namespace lumatrove {

// A direct rendering node (renderD<N>) in `driFolder` (the kernel's /dev/dri), which every GPU
// driver that Mesa accelerates offers; display-only drivers offer none.
bool hasGpuRenderNode(const std::string& driFolder = "/dev/dri");

}  // namespace lumatrove
