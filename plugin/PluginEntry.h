// The two entry points every plug-in module exports, as a host calls them
// after dlopen: Startup registers the module's effect with the host (1 on
// success, 0 when it registered nothing), Shutdown releases what it holds.
#pragma once

#include "HostInterfaces.h"

extern "C" {
__attribute__((visibility("default"))) int Startup(IHvpHost* host);
__attribute__((visibility("default"))) int Shutdown();
}
