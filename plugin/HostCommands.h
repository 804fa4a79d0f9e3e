// The custom-UI module's commands to the host object (IVideoHost::Command)
// and its moves of the host's play position (IKeyframedHost::Seek): commit
// and revert of the edited parameters, its settings record, the clip's
// timing, preview frames of the clip and the transport.
#pragma once

#include <cstdint>
#include <vector>

#include "CustomUI.h"
#include "HostInterfaces.h"
#include "library/core/LumaInterfaces.h"
#include "platform/Ref.h"

class VHost;

// Codes of HostCommand.
inline constexpr int32_t kCommandCommit = 100;
inline constexpr int32_t kCommandRevert = 101;
inline constexpr int32_t kCommandApplySettings = 110;
inline constexpr int32_t kCommandFrameRequest = 111;
inline constexpr int32_t kCommandTransport = 112;
inline constexpr int32_t kCommandTimingAndState = 113;

// Sub-requests of code 111; the first set of 1, 2, 8, 4 is answered.
inline constexpr uint32_t kFrameRequestMark = 0x1;
inline constexpr uint32_t kFrameRequestAtPosition = 0x2;  // `time` is a clip position 0..1
inline constexpr uint32_t kFrameRequestTiming = 0x4;
inline constexpr uint32_t kFrameRequestAtSeconds = 0x8;  // `time` is in seconds
// Sub-requests of code 112.
inline constexpr uint32_t kTransportStop = 0x20;
inline constexpr uint32_t kTransportPlay = 0x40;  // then to the timing's position when it is 0 or more
inline constexpr uint32_t kTransportSeek = 0x80;
// What code 113 answers in `flags`: the last render was final, or a preview.
inline constexpr uint32_t kStateFinal = 64;
inline constexpr uint32_t kStatePreview = 32;

// Current frames a host reports when it has none.
inline constexpr int32_t kNoFrameA = 0x1000000;
inline constexpr int32_t kNoFrameB = INT32_MIN;                        // 0x80000000
inline constexpr int32_t kNoFrameC = static_cast<int32_t>(0xFF000000u);

// Pixel aspects this close to 1 are shown as the host gives the frame.
inline constexpr float kSquarePixelTolerance = 0.09f;

// A preview frame with a buffer of its own.
struct PreviewBuffer {
  std::vector<uint8_t> bytes;
  FrameRecord record{};
};

// What the commands keep in the host object.
struct HostCommandState {
  // The host's transport service, asked for once at VHost::Init.
  platform::Ref<IHvpTransport> transport;
  // Preview frames handed to the settings window; each lives until the
  // next fetch into the same buffer or until the host object goes.
  PreviewBuffer previewCopy;   // fitted to the pixel aspect
  PreviewBuffer previewCopy2;  // at the host frame's own size
  // Takes the clip's timing from the preview stream (16) instead of the
  // video stream (8).
  uint8_t previewKind = 0;
};

// Nothing happens unless the command is given, the host's notification
// service can be had and the host object knows its renderer.
void RunHostCommand(VHost& host, HostCommand* command);

// Moves the transport to the clip's frame at `position` (clamped to 0..1,
// counted from the clip's first frame) and asks the host to redraw. Nothing
// without a transport, without the clip's range or for a position that is
// not a number.
void SeekHost(VHost& host, double position);

// The clip's timing at the transport's current frame: 56 bytes, flags 0x1F,
// progressive; the defaults (30 frames a second, duration 1) where the host
// cannot tell.
RenderTiming GetClipTiming(VHost& host);

// A copy of one frame of the clip for the settings window, in the host's
// pixel layout, its rows flipped for a bottom-up bitmap. Frames of pixels
// wider or narrower than square are scaled to their shape and, when a box
// is given (both sides above 0), fitted into it. All zero when nothing
// could be fetched, the fitted size is empty or too large, or scaling
// failed. The host's own frame is never written.
FrameRecord FetchPreviewFrame(VHost& host, int32_t kind, double position, int32_t wantedWidth, int32_t wantedHeight);

// The size a frame of (width, height) takes in the box (wantedWidth,
// wantedHeight): its height when it is not much wider than the box, else
// the box's width. False for a frame without area, for a fitted side below
// 1, and for a size whose 4-byte pixels would not fit a 32-bit byte count.
bool FitPreviewSize(int64_t width, int64_t height, int32_t wantedWidth, int32_t wantedHeight, int32_t* outWidth,
                    int32_t* outHeight);

// Swaps row i with row height - 1 - i in place; nothing for null data or
// when the one-row buffer cannot be had.
void FlipImageVertically(FrameRecord* frame);
