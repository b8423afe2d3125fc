/*
 * Looks through a folder's entries for a name beginning with renderD and stops at the first match.
 */
#include "host/gpu_rendering.h"

#include <dirent.h>

#include <cstring>

namespace lumatrove {

bool hasGpuRenderNode(const std::string& driFolder) {
    DIR* folder = opendir(driFolder.c_str());
    // A folder that cannot be opened counts as having no node.
    if (!folder) return false;
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        if (std::strncmp(entry->d_name, "renderD", 7) == 0) {
            found = true;
            break;
        }
    }
    closedir(folder);
    return found;
}

}  // namespace lumatrove
