// The window-system backend of this machine: GTK 3 with WebKitGTK 4.1.
#pragma once

#include <string>

#include "host/host_config.h"

namespace lumatrove {

// Runs the application to its end. Returns the process exit code: 0 after the window closed,
// 101 after a failure to start (with one line on standard error).
int runAppHost(const HostConfig& config);

}  // namespace lumatrove
