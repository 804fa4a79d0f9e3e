// Our resources module: the dialog templates of the About and Options,
// Update and GPU information dialogs, and the logo, as data of our own. The
// library finds them by id (library/core/ResourceModule.h); adding a
// template is one table below and one row in kDialogs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "library/core/ResourceModule.h"

namespace {

// About and Options: the product lines beside the logo (which the dialog
// creates at 35, 42), the option rows 16 units apart in their group, the
// update row, then the buttons.
constexpr ResourceControl kAboutControls[] = {
    {234, kControlText, "Lumaset for Vantor", 100, 40, 112, 10},
    {1002, kControlText, "Version", 100, 52, 112, 10},
    {1023, kControlText, nullptr, 100, 64, 112, 18},
    {1004, kControlGroupBox, "Options", 7, 88, 206, 62},
    {230, kControlCheckBox, "Up / Down mouse control of circular knobs", 14, 100, 192, 12},
    {231, kControlCheckBox, "Crop the overscan area", 14, 116, 192, 12},
    {1015, kControlCheckBox, "Render on the CPU only", 14, 132, 120, 12},
    {1016, kControlButton, "GPU Info...", 146, 131, 60, 14},
    {1012, kControlText, "Check for Update.", 14, 162, 120, 10},
    {1011, kControlButton, "Check for Update...", 140, 159, 73, 14},
    {9, kControlButton, "Help", 7, 190, 50, 14},
    {2, kControlButton, "Cancel", 109, 190, 50, 14},
    {1, kControlDefaultButton, "OK", 163, 190, 50, 14},
};

// Update: the result text (drawn by the dialog), Download, Cancel. Without
// an update the dialog moves Cancel up by 200 units and shrinks by as much.
constexpr ResourceControl kUpdateControls[] = {
    {1008, kControlText, nullptr, 7, 7, 286, 216},
    {260, kControlDefaultButton, "Download", 183, 230, 52, 14},
    {2, kControlButton, "Cancel", 241, 230, 52, 14},
};

// GPU information: the report and its close button.
constexpr ResourceControl kGpuControls[] = {
    {1017, kControlReport, nullptr, 7, 7, 286, 160},
    {1018, kControlDefaultButton, "Close", 241, 172, 52, 14},
};

template <size_t N>
constexpr int32_t Count(const ResourceControl (&)[N]) {
  return static_cast<int32_t>(N);
}

constexpr ResourceDialog kDialogs[] = {
    {kAboutDialogId, "Lumaset for Vantor", 220, 212, "Sans", 8, Count(kAboutControls), kAboutControls},
    {kUpdateDialogId, "Update Lumaset for Vantor", 300, 252, "Sans", 8, Count(kUpdateControls), kUpdateControls},
    {kGpuInfoDialogId, "GPU Information", 300, 194, "Sans", 8, Count(kGpuControls), kGpuControls},
};

// The logo: three images of 74 x 32 stacked, top to bottom pressed, hot and
// normal, as the logo button paints them. A rounded badge with a lens ring
// and three bars; drawn once, with soft edges.
constexpr int kLogoWidth = 74;
constexpr int kLogoImageHeight = 32;

float Coverage(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

// Signed distance to a rectangle with rounded corners centred on 0.
float RoundedBox(float x, float y, float halfWidth, float halfHeight, float radius) {
  float qx = std::fabs(x) - halfWidth + radius;
  float qy = std::fabs(y) - halfHeight + radius;
  float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

void DrawLogoImage(uint8_t* rows, int stride, float brightness, float shift) {
  for (int y = 0; y < kLogoImageHeight; ++y) {
    uint8_t* p = rows + y * stride;
    for (int x = 0; x < kLogoWidth; ++x, p += 4) {
      const float px = static_cast<float>(x) + 0.5f;
      const float py = static_cast<float>(y) + 0.5f - shift;
      const float badge = Coverage(RoundedBox(px - 37.0f, py - 16.0f, 36.0f, 15.0f, 7.0f));
      // Deep teal, lighter at the top.
      const float t = py / kLogoImageHeight;
      float b = (0.55f - 0.25f * t) * brightness, g = (0.45f - 0.20f * t) * brightness,
            r = (0.10f - 0.05f * t) * brightness;
      const float ring = Coverage(std::fabs(std::hypot(px - 16.0f, py - 16.0f) - 8.5f) - 1.25f);
      float mark = ring;
      for (int bar = 0; bar < 3; ++bar) {
        const float length = 30.0f - 6.0f * static_cast<float>(bar);
        const float centre = 31.0f + length / 2.0f;
        mark = std::max(mark, Coverage(RoundedBox(px - centre, py - 9.0f - 7.0f * static_cast<float>(bar),
                                                  length / 2.0f, 1.5f, 1.5f)));
      }
      b += (1.0f - b) * mark;
      g += (1.0f - g) * mark;
      r += (1.0f - r) * mark;
      const float a = badge;
      auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
      p[0] = byte(b * a);
      p[1] = byte(g * a);
      p[2] = byte(r * a);
      p[3] = byte(a);
    }
  }
}

const ResourceBitmap* Logo() {
  static const std::vector<uint8_t> pixels = [] {
    constexpr int stride = kLogoWidth * 4;
    std::vector<uint8_t> bytes(static_cast<size_t>(stride) * kLogoImageHeight * 3);
    DrawLogoImage(bytes.data(), stride, 0.75f, 1.0f);                                    // pressed
    DrawLogoImage(bytes.data() + stride * kLogoImageHeight, stride, 1.25f, 0.0f);        // hot
    DrawLogoImage(bytes.data() + 2 * stride * kLogoImageHeight, stride, 1.0f, 0.0f);     // normal
    return bytes;
  }();
  static const ResourceBitmap bitmap = {kLogoBitmapId, kLogoWidth, kLogoImageHeight * 3, kLogoWidth * 4,
                                        pixels.data()};
  return &bitmap;
}

}  // namespace

LUMA_EXPORT const ResourceDialog* LumaresGetDialog(int32_t id) {
  for (const ResourceDialog& d : kDialogs) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

LUMA_EXPORT const ResourceBitmap* LumaresGetBitmap(int32_t id) {
  try {
    return id == kLogoBitmapId ? Logo() : nullptr;
  } catch (...) {
    return nullptr;
  }
}
