// Lumatrove's process entry. The program reads no command-line arguments and no environment
// variables of its own; everything it needs is in HostConfig.
#include "host/host_config.h"
#include "host/gtk/gtk_app_host.h"

int main() { return lumatrove::runAppHost(lumatrove::hostConfig()); }
