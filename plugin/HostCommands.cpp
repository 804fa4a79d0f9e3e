#include "HostCommands.h"

#include "VHost.h"

void RunHostCommand(VHost& /*host*/, HostCommand* /*command*/) {}

void SeekHost(VHost& /*host*/, double /*position*/) {}
