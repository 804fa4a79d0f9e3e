// The reference colour kernels: plain scalar code following the
// conversions' formulas, and the measure of the faster table.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ColorKernels.h"
#include "PixelFacts.h"

namespace {

// A float saturated to 0..255 (NaN 0), rounded to nearest (ties to even) or
// truncated.
uint8_t RoundToByte(float v) { return static_cast<uint8_t>(std::nearbyint(ClampFloat(v, 0.0f, 255.0f))); }
uint8_t TruncToByte(float v) { return static_cast<uint8_t>(ClampFloat(v, 0.0f, 255.0f)); }

// Hue counted from blue: p1 blue, p2 green, p3 red.
void HsvFromRgb(float p1, float p2, float p3, float& hOut, float& sOut, float& vOut) {
  float mx = std::max(p1, std::max(p2, p3));
  float mn = std::min(p1, std::min(p2, p3));
  vOut = mx;
  if (mx == 0.0f || mx == mn) {
    hOut = sOut = 0.0f;
    return;
  }
  float delta = mx - mn;
  sOut = delta / mx;
  float d1 = (mx - p1) / delta;
  float d2 = (mx - p2) / delta;
  float d3 = (mx - p3) / delta;
  float h;
  if (p1 == mx) {
    h = d3 - d2;
  } else if (p2 == mx) {
    h = 2.0f + d1 - d3;
  } else {
    h = 4.0f + d2 - d1;
  }
  h = h * 60.0f;
  if (h < 0.0f) h += 360.0f;
  hOut = h * 0.0027777778f;
}

void RgbFromHsv(float hue, float sat, float val, float& p1, float& p2, float& p3) {
  if (sat <= 0.0f) {
    p1 = p2 = p3 = val;
    return;
  }
  float m = (1.0f - sat) * val;
  float c = val - m;
  float h = hue * 360.0f;
  if (h >= 300.0f) h -= 360.0f;
  float hh = h * 0.016666668f;
  if (hh >= -1.0f && hh <= 1.0f) {
    p1 = val;
    float t = c * hh;
    if (t >= 0.0f) {
      p2 = m + t;
      p3 = m;
    } else {
      p2 = m;
      p3 = m - t;
    }
  } else if (hh > 1.0f && hh <= 3.0f) {
    p2 = val;
    float t = (hh - 2.0f) * c;
    if (t >= 0.0f) {
      p3 = m + t;
      p1 = m;
    } else {
      p1 = m - t;
      p3 = m;
    }
  } else if (hh > 3.0f && hh < 5.0f) {
    p3 = val;
    float t = (hh - 4.0f) * c;
    if (t >= 0.0f) {
      p1 = m + t;
      p2 = m;
    } else {
      p2 = m - t;
      p1 = m;
    }
  } else {
    p1 = p2 = p3 = 0.0f;
  }
}

float TwistChannel(const ColorTwist& t, int c, float in0, float in1, float in2) {
  return t.m[c][0] * in0 + t.m[c][1] * in1 + t.m[c][2] * in2 + t.m[c][3];
}

void Gray8Ref(const uint8_t* src, int bpp, ChannelRoles roles, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x, src += bpp) {
    dst[x] = static_cast<uint8_t>((1225 * src[roles.r] + 2404 * src[roles.g] + 467 * src[roles.b] + 2048) >> 12);
  }
}

void Gray32fRef(const float* src, ChannelRoles roles, float* dst, int width) {
  for (int x = 0; x < width; ++x, src += 4) {
    dst[x] = 0.299f * src[roles.r] + 0.587f * src[roles.g] + 0.114f * src[roles.b];
  }
}

void RgbToYCbCr32fRef(const float* src, float* dst, int width) {
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    float r = src[1], g = src[2], b = src[3];
    float y = 0.299f * r + 0.587f * g + 0.114f * b + 0.0f;
    float cb = -0.168736f * r + -0.331264f * g + 0.5f * b + 0.5f;
    float cr = 0.5f * r + -0.418688f * g + -0.081312f * b + 0.5f;
    dst[1] = y * 0.85882354f + 0.0f;
    dst[2] = cb * 0.87843138f + 0.0627451f;
    dst[3] = cr * 0.87843138f + 0.0627451f;
  }
}

void YCbCrToRgb32fRef(const float* src, float* dst, int width) {
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    float y = src[1] * 1.1643835f;
    float cb = (src[2] - 0.0627451f) * 1.1383928f - 0.5f;
    float cr = (src[3] - 0.0627451f) * 1.1383928f - 0.5f;
    dst[1] = y + 1.402f * cr;
    dst[2] = y - 0.344f * cb - 0.714f * cr;
    dst[3] = y + 1.772f * cb;
  }
}

int Luma422(int r, int g, int b) { return (16843 * r + 33030 * g + 6423 * b + 1081344) >> 16; }

void RgbToYCbCr422Ref(const uint8_t* src, uint8_t* dst, int width) {
  int x = 0;
  for (; x + 1 < width; x += 2, src += 6, dst += 4) {
    int r = src[0] + src[3], g = src[1] + src[4], b = src[2] + src[5];
    dst[0] = static_cast<uint8_t>(Luma422(src[0], src[1], src[2]));
    dst[1] = static_cast<uint8_t>((-9699 * r - 19071 * g + 28770 * b + 16842752) >> 17);
    dst[2] = static_cast<uint8_t>(Luma422(src[3], src[4], src[5]));
    dst[3] = static_cast<uint8_t>((28770 * r - 24117 * g - 4653 * b + 16842752) >> 17);
  }
  if (x < width) {
    // The last pixel of an odd row has no partner: its own Cb, no Cr.
    dst[0] = static_cast<uint8_t>(Luma422(src[0], src[1], src[2]));
    dst[1] = static_cast<uint8_t>((-9699 * src[0] - 19071 * src[1] + 28770 * src[2] + 8421376) >> 16);
  }
}

void Rgb422Pixel(int y, int cb, int cr, uint8_t* out) {
  int luma = 76284 * y;
  out[0] = ClampByte((luma + 104595 * cr - 14608761) >> 16);
  out[1] = ClampByte((luma - 53281 * cr - 25690 * cb + 8887730) >> 16);
  out[2] = ClampByte((luma + 132186 * cb - 18140365) >> 16);
}

void YCbCr422ToRgbRef(const uint8_t* src, uint8_t* dst, int width) {
  int x = 0;
  for (; x + 1 < width; x += 2, src += 4, dst += 6) {
    Rgb422Pixel(src[0], src[1], src[3], dst);
    Rgb422Pixel(src[2], src[1], src[3], dst + 3);
  }
  if (x < width) {
    // The last pixel of an odd row borrows the previous pair's Cr; a row of
    // one pixel has none and takes neutral chroma.
    int cr = x > 0 ? src[-1] : 128;
    Rgb422Pixel(src[0], src[1], cr, dst);
  }
}

void RgbToHsv32fRef(const float* src, ChannelRoles roles, float* dst, int width) {
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    float h, s, v;
    float a = src[roles.a];
    HsvFromRgb(src[roles.b], src[roles.g], src[roles.r], h, s, v);
    dst[0] = h;
    dst[1] = s;
    dst[2] = v;
    dst[3] = a;
  }
}

void HsvToRgb32fRef(const float* src, ChannelRoles roles, float* dst, int width) {
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    float b, g, r;
    float a = src[3];
    RgbFromHsv(src[0], src[1], src[2], b, g, r);
    dst[roles.b] = b;
    dst[roles.g] = g;
    dst[roles.r] = r;
    dst[roles.a] = a;
  }
}

void RgbToHsv8Ref(const uint8_t* src, ChannelRoles roles, bool nearest, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    float h, s, v;
    uint8_t a = src[roles.a];
    HsvFromRgb(src[roles.b] * kByteToFloat, src[roles.g] * kByteToFloat, src[roles.r] * kByteToFloat, h, s, v);
    if (nearest) {
      dst[0] = RoundToByte(h * 255.0f);
      dst[1] = RoundToByte(s * 255.0f);
      dst[2] = RoundToByte(v * 255.0f);
    } else {
      dst[0] = TruncToByte(h * 255.0f);
      dst[1] = TruncToByte(s * 255.0f);
      dst[2] = TruncToByte(v * 255.0f);
    }
    dst[3] = a;
  }
}

void HsvToRgb8Ref(const uint8_t* src, ChannelRoles roles, bool nearest, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    float b, g, r;
    uint8_t a = src[3];
    RgbFromHsv(src[0] * kByteToFloat, src[1] * kByteToFloat, src[2] * kByteToFloat, b, g, r);
    if (nearest) {
      dst[roles.b] = RoundToByte(b * 255.0f);
      dst[roles.g] = RoundToByte(g * 255.0f);
      dst[roles.r] = RoundToByte(r * 255.0f);
    } else {
      dst[roles.b] = TruncToByte(b * 255.0f);
      dst[roles.g] = TruncToByte(g * 255.0f);
      dst[roles.r] = TruncToByte(r * 255.0f);
    }
    dst[roles.a] = a;
  }
}

void Twist8Ref(const uint8_t* src, ChannelRoles roles, const ColorTwist& twist, uint8_t* dst, int width) {
  const int at[3] = {roles.b, roles.g, roles.r};
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    float in0 = src[roles.b], in1 = src[roles.g], in2 = src[roles.r];
    uint8_t a = src[roles.a];
    for (int c = 0; c < 3; ++c) dst[at[c]] = RoundToByte(TwistChannel(twist, c, in0, in1, in2));
    dst[roles.a] = a;
  }
}

void Twist32fRef(const float* src, ChannelRoles roles, const ColorTwist& twist, float* dst, int width) {
  const int at[3] = {roles.b, roles.g, roles.r};
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    float in0 = src[roles.b], in1 = src[roles.g], in2 = src[roles.r];
    float a = src[roles.a];
    for (int c = 0; c < 3; ++c) dst[at[c]] = ClampFloat(TwistChannel(twist, c, in0, in1, in2));
    dst[roles.a] = a;
  }
}

}  // namespace

extern const ColorKernels kColorReference = {
    Gray8Ref,       Gray32fRef,     RgbToYCbCr32fRef, YCbCrToRgb32fRef, RgbToYCbCr422Ref, YCbCr422ToRgbRef,
    RgbToHsv32fRef, HsvToRgb32fRef, RgbToHsv8Ref,     HsvToRgb8Ref,     Twist8Ref,        Twist32fRef,
};
