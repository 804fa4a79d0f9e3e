// Color Fixer Plus: removes a colour cast by scaling red, green and blue so
// that a picked sample colour turns grey, then adjusts saturation,
// brightness and a film-like contrast curve.
#pragma once

#include <cstdint>

#include "VideoEffectBase.h"

class CHuecorrect final : public CVideoEffectBase {
 public:
  CHuecorrect();

  const EffectTables& Tables() const override;
  bool Process(IVideoHost* host, const FrameRecord* source, const FrameRecord* second, FrameRecord* destination,
               const RenderTiming* timing) override;

  // Rebuilds the film-gamma table when `film` differs from the value it was
  // last built for (exact comparison); otherwise keeps it.
  void BuildFilmGammaLut(float film);

  const uint8_t* FilmGammaLut() const { return filmGammaLut_; }
  float FilmGammaLutKey() const { return filmGammaLutKey_; }
  // How often the table has been built since the object was made.
  int FilmGammaLutBuilds() const { return filmGammaLutBuilds_; }

 private:
  // The only state an effect object keeps between renders: the 8-bit film
  // curve for the Film Gamma value it was built for.
  uint8_t filmGammaLut_[256];
  float filmGammaLutKey_ = 1.0f;
  int filmGammaLutBuilds_ = 0;
};

IVideoEffect* CreateColorFixerPlusEffect();

// The curves, for x in 0..1. Film gamma f blends x with a sine S-curve;
// gamma raises x to 0.5^(2b - 1). The float forms clamp to 0..1.
float ApplyFilmGamma(float film, float x);
float ApplyGamma(float x, float b);
// table[i] = trunc(255 x gamma(i / 255) + 0.5).
void BuildGammaLut(float b, uint8_t table[256]);
