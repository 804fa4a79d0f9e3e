// The custom-UI module's commands to the host object (IVideoHost::Command)
// and its moves of the host's play position (IKeyframedHost::Seek), with
// what they keep in the host object between calls.
#pragma once

#include "CustomUI.h"
#include "HostInterfaces.h"
#include "platform/Ref.h"

class VHost;

// What the commands keep in the host object.
struct HostCommandState {
  // The host's transport service, asked for once at VHost::Init.
  platform::Ref<IHvpTransport> transport;
  // The host frame last fetched for the settings window.
  platform::Ref<IHvpVideoFrame> previewHostFrame;
};

// No command is answered yet; the command record is left as it is.
void RunHostCommand(VHost& host, HostCommand* command);
// The play position does not move yet.
void SeekHost(VHost& host, double position);
