// The staircase scans with AVX2: eight scan lines at once, one per 32-bit
// lane, every decision made for all eight with masks instead of branches.
// The column scan walks strips of eight columns down the picture; the row
// scan walks strips of eight rows, transposed so that the lanes again lie
// side by side. A line's reference colour comes from the end of the line
// before it, which a strip does not have yet: its lanes 1 to 7 start from a
// guess (the colour the strip's first lane starts from, as neighbouring
// lines often end alike) and record every state they pass through. Once the
// true colour is known, a lane that guessed wrong runs again on its own
// until it reaches a recorded state, from where both runs go the same way;
// only the marks before that point are rewritten.
#include <immintrin.h>

#include <algorithm>
#include <cstring>


#include "StaircaseKernels.h"

namespace {

// Mark bits while the scans run: the line's own replacements and the
// straight-edge marks of the line before the step, which also cover the
// two neighbour lines (set on the scanning line, spread at the end).
constexpr uint8_t kColumnOwn = 1, kColumnSoft = 2, kRowOwn = 4, kRowSoft = 8;

inline uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// One pixel against one colour, all three channels at once: on busy
// pictures the outcome of each comparison is a coin toss, so no branch.
struct ColourTest {
  int shift, t;
  uint32_t colourMask;
  // Per byte: how far a channel lies beyond the tolerance (alpha never).
  uint32_t Beyond(uint32_t a, uint32_t b) const {
    const __m128i va = _mm_cvtsi32_si128(static_cast<int>(a)), vb = _mm_cvtsi32_si128(static_cast<int>(b));
    const __m128i d = _mm_or_si128(_mm_subs_epu8(va, vb), _mm_subs_epu8(vb, va));
    const uint32_t tol = (static_cast<uint32_t>(t) * 0x01010101u & colourMask) | ~colourMask;
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_subs_epu8(d, _mm_cvtsi32_si128(static_cast<int>(tol)))));
  }
  // Every channel within the tolerance.
  bool Matches(uint32_t a, uint32_t b) const { return Beyond(a, b) == 0; }
  // Every channel off by more than the tolerance.
  bool Far(uint32_t a, uint32_t b) const {
    const uint32_t beyond = Beyond(a, b);
    const uint32_t bytes = 0x01010101u << shift & colourMask;  // bit 0 of each colour byte
    // A byte is non-zero exactly when some bit of it is: fold each onto its bit 0.
    uint32_t any = beyond | beyond >> 4;
    any |= any >> 2;
    any |= any >> 1;
    return (any & bytes) == bytes;
  }
  bool Same(uint32_t a, uint32_t b) const { return ((a ^ b) & colourMask) == 0; }
};

// A scan line: its pixel at position `along` is at lane + along * alongStride,
// its neighbour lines' pixels laneStride bytes before and after.
struct Line {
  const uint8_t* lane;
  ptrdiff_t alongStride, laneStride;
  uint32_t At(int across, int along) const { return Word(lane + along * alongStride + across * laneStride); }
};

// Where a line's marks go: position `along` at out + along * stride.
struct MarkSink {
  uint8_t* out;
  ptrdiff_t stride;
  uint8_t own, soft;
  void Set(int along, uint8_t bit) const { out[along * stride] |= bit; }
};

// The scan of one line from position `first` on, with the reference's
// decisions. Stops before `stop` or when `until` says so; returns the
// position it stopped at.
struct LineState {
  uint32_t ref;
  int next;
};

template <class Until>
void RunLine(const Line& line, const ColourTest& test, bool soften, int last, const MarkSink& sink, LineState& s,
             Until until) {
  auto run = [&](uint32_t colour, int first, int direction) {
    int best = 0;
    for (int n : {-1, 1}) {
      int count = 0;
      for (int k = 0; k < 3; ++k) {
        const int at = first + direction * k;
        if (!test.Matches(line.At(0, at), colour) || test.Matches(line.At(n, at), colour)) break;
        ++count;
      }
      best = std::max(best, count);
    }
    return best;
  };
  while (s.next <= last && !until(s)) {
    const int y = s.next;
    const uint32_t p = line.At(0, y);
    if (test.Matches(p, s.ref)) {
      s.next = y + 1;
      continue;
    }
    const int back = run(s.ref, y - 1, -1);
    const int fwd = back > 0 ? run(p, y, 1) : 0;
    if (back > 0 && fwd > 0) {
      for (int i = 1; i <= back; ++i) sink.Set(y - i, sink.own);
      for (int i = 0; i < fwd; ++i) sink.Set(y + i, sink.own);
      s.ref = line.At(0, y + fwd - 1);
      s.next = y + fwd + 1;
      continue;
    }
    if (soften && !test.Matches(line.At(-1, y), s.ref) && !test.Far(line.At(-1, y - 1), s.ref) &&
        !test.Matches(line.At(1, y), s.ref) && !test.Far(line.At(1, y - 1), s.ref))
      sink.Set(y - 1, sink.soft);
    s.ref = p;
    s.next = y + 1;
  }
}

// RunLine for a lane of a strip other than its first: the neighbour lines
// lie 4 bytes either side and two pixels before the lane can be read, so
// one load holds a position's three pixels.
template <class Until>
void RunStripLane(const Line& line, const ColourTest& test, bool soften, int last, const MarkSink& sink, LineState& s,
                  Until until) {
  const uint32_t tol = (static_cast<uint32_t>(test.t) * 0x01010101u & test.colourMask) | ~test.colourMask;
  const __m128i tolerance = _mm_set1_epi32(static_cast<int>(tol));
  // Bit 0: the neighbour before keeps `colour`; bit 1: the centre; bit 2: the neighbour after.
  auto keeps = [&](int along, uint32_t colour) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.lane + along * line.alongStride - 8));
    const __m128i c = _mm_set1_epi32(static_cast<int>(colour));
    const __m128i d = _mm_or_si128(_mm_subs_epu8(v, c), _mm_subs_epu8(c, v));
    const __m128i within = _mm_cmpeq_epi32(_mm_subs_epu8(d, tolerance), _mm_setzero_si128());
    return _mm_movemask_ps(_mm_castsi128_ps(within)) >> 1;
  };
  // The larger run over the two neighbours: positions where the centre keeps
  // the colour and the neighbour does not, three at most.
  auto run = [](int k0, int k1, int k2) {
    const int l1 = (k0 & 3) == 2, l2 = l1 & ((k1 & 3) == 2), l3 = l2 & ((k2 & 3) == 2);
    const int r1 = (k0 & 6) == 2, r2 = r1 & ((k1 & 6) == 2), r3 = r2 & ((k2 & 6) == 2);
    return std::max(l1 + l2 + l3, r1 + r2 + r3);
  };
  while (s.next <= last && !until(s)) {
    const int y = s.next;
    const uint32_t p = line.At(0, y);
    if (test.Matches(p, s.ref)) {
      s.next = y + 1;
      continue;
    }
    const int back = run(keeps(y - 1, s.ref), keeps(y - 2, s.ref), keeps(y - 3, s.ref));
    const int fwd = back > 0 ? run(keeps(y, p), keeps(y + 1, p), keeps(y + 2, p)) : 0;
    if (back > 0 && fwd > 0) {
      for (int i = 1; i <= back; ++i) sink.Set(y - i, sink.own);
      for (int i = 0; i < fwd; ++i) sink.Set(y + i, sink.own);
      s.ref = line.At(0, y + fwd - 1);
      s.next = y + fwd + 1;
      continue;
    }
    if (soften && (keeps(y, s.ref) & 5) == 0 && !test.Far(line.At(-1, y - 1), s.ref) &&
        !test.Far(line.At(1, y - 1), s.ref))
      sink.Set(y - 1, sink.soft);
    s.ref = p;
    s.next = y + 1;
  }
}

// How many positions ahead a strip whose positions lie far apart asks for
// its rows: a quiet step takes a few cycles, a fetch from memory hundreds.
constexpr int kAhead = 48;

// A state of the eight lanes: their colours, then the positions they test
// next; kept with the first position it holds for.
constexpr ptrdiff_t kRecorded = 64;

struct Strip {
  const uint8_t* base;  // lane 0 at position 0; lanes 4 bytes apart
  ptrdiff_t alongStride;
  int length;      // positions 0 .. length - 1; the scan tests 3 .. length - 4
  uint8_t* marks;  // eight bytes per position, lane order, zero on entry
  ptrdiff_t marksStride;
  uint8_t own, soft;
  bool farRows;  // positions lie far apart in memory: fetch ahead
};

class LaneScanner {
 public:
  LaneScanner(int shift, int threshold, bool soften, uint8_t* record, uint8_t* from)
      : test_{shift, threshold, 0xFFFFFFu << shift}, soften_(soften), record_(record), from_(from) {
    const uint32_t t = static_cast<uint32_t>(threshold) * 0x01010101u;
    tol_ = _mm256_set1_epi32(static_cast<int>((t & test_.colourMask) | ~test_.colourMask));
    colour_ = _mm256_set1_epi32(static_cast<int>(test_.colourMask));
  }

  const ColourTest& Test() const { return test_; }

  // Runs the eight lanes from `start` (lane 0 exact, the others guessed) and
  // sets the lanes that guessed wrong right; returns the last lane's final
  // colour.
  uint32_t Run(const Strip& s, const uint32_t start[8], uint8_t* redo) {
    uint32_t final[8];
    if (soften_) {
      Lanes<true>(s, start, final);
    } else {
      Lanes<false>(s, start, final);
    }
    uint32_t truth = final[0];
    const int last = s.length - 4;
    for (int i = 1; i < 8; ++i) {
      if (test_.Same(truth, start[i])) {
        truth = final[i];
        continue;
      }
      // Again on its own from the true colour, into `redo`, until it meets
      // the recorded state; three positions further, so that the marks the
      // common run lays back over the meeting point are there too. `redo`
      // is all zero before and after.
      const Line line{s.base + 4 * i, s.alongStride, 4};
      const MarkSink sink{redo, 1, s.own, s.soft};
      LineState state{truth, 3};
      int met = -1, r = 0;
      RunStripLane(line, test_, soften_, last, sink, state, [&](const LineState& at) {
        if (met >= 0) return at.next >= met + 3;
        while (r + 1 < recorded_ && From(r + 1) <= at.next) ++r;
        const uint8_t* kept = record_ + r * kRecorded + 4 * i;
        int32_t next;
        std::memcpy(&next, kept + 32, 4);
        if (next <= at.next && test_.Same(Word(kept), at.ref)) met = at.next;
        return false;
      });
      const int upTo = met >= 0 ? met : s.length;
      for (int k = 0; k < upTo; ++k) s.marks[k * s.marksStride + i] = redo[k];
      // A step marks at most two positions past itself.
      std::memset(redo, 0, static_cast<size_t>(std::min(s.length, state.next + 3)));
      truth = met >= 0 ? final[i] : state.ref;
    }
    return truth;
  }

 private:
  int From(int k) const {
    int v;
    std::memcpy(&v, from_ + 4 * k, 4);
    return v;
  }
  __m256i Outside(__m256i a, __m256i lo, __m256i hi) const {
    return _mm256_or_si256(_mm256_subs_epu8(a, hi), _mm256_subs_epu8(lo, a));
  }
  static __m256i Zero32(__m256i v) { return _mm256_cmpeq_epi32(v, _mm256_setzero_si256()); }
  // All-ones in the lanes where every byte lies in lo .. hi: a pixel that
  // clamping leaves as it is (one instruction fewer than testing Outside).
  static __m256i Within(__m256i a, __m256i lo, __m256i hi) {
    return _mm256_cmpeq_epi32(_mm256_max_epu8(_mm256_min_epu8(a, hi), lo), a);
  }
  // All-ones in the lanes where no colour byte is within the tolerance.
  __m256i FarOf(__m256i outside) const {
    return Zero32(_mm256_and_si256(_mm256_cmpeq_epi8(outside, _mm256_setzero_si256()), colour_));
  }

  static __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

  void Emit(const Strip& s, int along, __m256i own, __m256i soft) const {
    const __m256i v = _mm256_or_si256(_mm256_and_si256(own, _mm256_set1_epi32(s.own)),
                                      _mm256_and_si256(soft, _mm256_set1_epi32(s.soft)));
    const __m256i gather = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                                            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i packed =
        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, gather), _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(s.marks + along * s.marksStride), _mm256_castsi256_si128(packed));
  }

  template <bool kSoften>
  void Lanes(const Strip& s, const uint32_t start[8], uint32_t final[8]) {
    __m256i ref = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start));
    __m256i next = _mm256_set1_epi32(3);
    const __m256i zero = _mm256_setzero_si256();
    // Marks of positions y - 3 .. y + 2, and straight-edge marks of y - 3 .. y - 1.
    __m256i a0 = zero, a1 = zero, a2 = zero, a3 = zero, a4 = zero, a5 = zero;
    __m256i s0 = zero, s1 = zero, s2 = zero;
    int live = 0;
    const int last = s.length - 4;
    auto keep = [&](int from) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(record_ + recorded_ * kRecorded), ref);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(record_ + recorded_ * kRecorded + 32), next);
      std::memcpy(from_ + 4 * recorded_++, &from, 4);
    };
    recorded_ = 0;
    keep(3);
    for (int y = 3; y <= last; ++y) {
      const uint8_t* row = s.base + y * s.alongStride;
      if (s.farRows && y + kAhead + 2 < s.length) {
        // Columns walk memory a row apart: ask for the rows well ahead.
        const uint8_t* ahead = row + kAhead * s.alongStride;
        _mm_prefetch(reinterpret_cast<const char*>(ahead - 4), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(ahead + 35), _MM_HINT_T0);
        __builtin_prefetch(s.marks + (y + kAhead - 3) * s.marksStride, 1);
      }
      const __m256i p = Load(row);
      const __m256i lo = _mm256_subs_epu8(ref, tol_), hi = _mm256_adds_epu8(ref, tol_);
      const __m256i active = _mm256_cmpgt_epi32(_mm256_set1_epi32(y + 1), next);
      const __m256i event = _mm256_andnot_si256(Within(p, lo, hi), active);
      if (!_mm256_testz_si256(event, event)) {
        live = 6;
        const ptrdiff_t a = s.alongStride;
        // Back from the step, against the colour before it.
        const __m256i c0 = Within(Load(row - a), lo, hi);
        const __m256i c1 = Within(Load(row - 2 * a), lo, hi);
        const __m256i c2 = Within(Load(row - 3 * a), lo, hi);
        const __m256i ml0 = Within(Load(row - a - 4), lo, hi), mr0 = Within(Load(row - a + 4), lo, hi);
        const __m256i l1 = _mm256_andnot_si256(ml0, c0), r1 = _mm256_andnot_si256(mr0, c0);
        const __m256i l2 =
            _mm256_andnot_si256(Within(Load(row - 2 * a - 4), lo, hi), _mm256_and_si256(l1, c1));
        const __m256i r2 =
            _mm256_andnot_si256(Within(Load(row - 2 * a + 4), lo, hi), _mm256_and_si256(r1, c1));
        const __m256i l3 =
            _mm256_andnot_si256(Within(Load(row - 3 * a - 4), lo, hi), _mm256_and_si256(l2, c2));
        const __m256i r3 =
            _mm256_andnot_si256(Within(Load(row - 3 * a + 4), lo, hi), _mm256_and_si256(r2, c2));
        const __m256i b1 = _mm256_or_si256(l1, r1), b2 = _mm256_or_si256(l2, r2), b3 = _mm256_or_si256(l3, r3);
        // On from the step, against its colour; the centre at the step is p itself.
        const __m256i plo = _mm256_subs_epu8(p, tol_), phi = _mm256_adds_epu8(p, tol_);
        const __m256i n1 = Load(row + a), n2 = Load(row + 2 * a);
        const __m256i d1 = Within(n1, plo, phi), d2 = Within(n2, plo, phi);
        // zl0 / zr0: the neighbours beside the step keep its colour.
        const __m256i zl0 = Within(Load(row - 4), plo, phi), zr0 = Within(Load(row + 4), plo, phi);
        const __m256i fl2 = _mm256_andnot_si256(_mm256_or_si256(zl0, Within(Load(row + a - 4), plo, phi)), d1);
        const __m256i fr2 = _mm256_andnot_si256(_mm256_or_si256(zr0, Within(Load(row + a + 4), plo, phi)), d1);
        const __m256i fl3 =
            _mm256_andnot_si256(Within(Load(row + 2 * a - 4), plo, phi), _mm256_and_si256(fl2, d2));
        const __m256i fr3 =
            _mm256_andnot_si256(Within(Load(row + 2 * a + 4), plo, phi), _mm256_and_si256(fr2, d2));
        const __m256i f2 = _mm256_or_si256(fl2, fr2), f3 = _mm256_or_si256(fl3, fr3);
        const __m256i stair = _mm256_andnot_si256(_mm256_and_si256(zl0, zr0), _mm256_and_si256(event, b1));
        const __m256i plain = _mm256_andnot_si256(stair, event);
        if constexpr (kSoften) {
          const __m256i sameBeside =
              _mm256_or_si256(Within(Load(row - 4), lo, hi), Within(Load(row + 4), lo, hi));
          const __m256i farAbove = _mm256_or_si256(FarOf(Outside(Load(row - a - 4), lo, hi)),
                                                   FarOf(Outside(Load(row - a + 4), lo, hi)));
          s2 = _mm256_or_si256(s2, _mm256_andnot_si256(_mm256_or_si256(sameBeside, farAbove), plain));
        }
        a0 = _mm256_or_si256(a0, _mm256_and_si256(stair, b3));
        a1 = _mm256_or_si256(a1, _mm256_and_si256(stair, b2));
        a2 = _mm256_or_si256(a2, stair);
        a3 = _mm256_or_si256(a3, stair);
        a4 = _mm256_or_si256(a4, _mm256_and_si256(stair, f2));
        a5 = _mm256_and_si256(stair, f3);
        const __m256i after = _mm256_blendv_epi8(_mm256_blendv_epi8(p, n1, f2), n2, f3);
        ref = _mm256_blendv_epi8(_mm256_blendv_epi8(ref, p, plain), after, stair);
        const __m256i jump = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(y + 2), f2), f3);
        next = _mm256_blendv_epi8(next, jump, stair);
        keep(y + 1);
      }
      // Six steps after the last event the marks in hand are all empty.
      if (live > 0) {
        --live;
        const __m256i laid = _mm256_or_si256(a0, s0);
        if (!_mm256_testz_si256(laid, laid)) Emit(s, y - 3, a0, s0);
        a0 = a1, a1 = a2, a2 = a3, a3 = a4, a4 = a5, a5 = zero;
        s0 = s1, s1 = s2, s2 = zero;
      }
    }
    // Positions last - 2 .. last + 2 hold what the last steps laid; the
    // final one none.
    Emit(s, last - 2, a0, s0);
    Emit(s, last - 1, a1, s1);
    Emit(s, last, a2, s2);
    Emit(s, last + 1, a3, zero);
    Emit(s, last + 2, a4, zero);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(final), ref);
  }

  ColourTest test_;
  bool soften_;
  uint8_t* record_;
  uint8_t* from_;
  int recorded_ = 0;
  __m256i tol_, colour_;
};

// Eight rows of eight pixels turned into eight columns.
inline void Transpose8x8(__m256i v[8]) {
  __m256i t[8], u[8];
  for (int k = 0; k < 8; k += 2) {
    t[k] = _mm256_unpacklo_epi32(v[k], v[k + 1]);
    t[k + 1] = _mm256_unpackhi_epi32(v[k], v[k + 1]);
  }
  for (int k = 0; k < 8; k += 4) {
    u[k] = _mm256_unpacklo_epi64(t[k], t[k + 2]);
    u[k + 1] = _mm256_unpackhi_epi64(t[k], t[k + 2]);
    u[k + 2] = _mm256_unpacklo_epi64(t[k + 1], t[k + 3]);
    u[k + 3] = _mm256_unpackhi_epi64(t[k + 1], t[k + 3]);
  }
  for (int k = 0; k < 4; ++k) {
    v[k] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x20);
    v[k + 4] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x31);
  }
}

// The scans with 32 lines a vector, one byte lane each. The lines are cut
// into 32 runs of consecutive lines, lane k scanning run k's lines one
// after another, so that no lane waits for its neighbour. The picture is
// laid out for it a few lines ahead of the scan, in three colour planes,
// lane by lane: byte k of the vector at (line i, position y) is lane k's
// line i there, and a line's neighbours are the vectors of lines i - 1 and
// i + 1 at the same position. Every lane is at the same position at once; a
// lane that just replaced a staircase counts down the positions it skips.
// Lane 0 starts from the true colour; the others start from the colour a
// scan of the line before their run ends with, which on natural pictures
// and noise alike depends only on that line's last few pixels. The colour
// each lane holds at the start of each of its lines is kept: once the true
// colour before a run is known, a run that guessed wrong is scanned again
// line by line, one pixel at a time, until its colour at the start of a
// line is the kept one.

// Runs of fewer lines than this are left to the strips.
constexpr int kLaneMinLines = 4;
// Lines of the row layout in hand, laid out one at a time.
constexpr int kRowRing = 4;

struct LaneRuns {
  int first;    // the first line scanned
  int perLane;  // lines of the longer runs
  int full;     // runs of perLane lines; the rest have one fewer
  int Start(int k) const { return first + k * perLane - std::max(0, k - full); }
  int Count(int k) const { return k < full ? perLane : perLane - 1; }
};

LaneRuns RunsOf(int first, int lines) {
  const int perLane = (lines + 31) / 32;
  return {first, perLane, 32 - (32 * perLane - lines)};
}

// Plane c, line i (from -2), position y: 32 bytes at
// base + c * planeBytes + ((i + 2) % ring) * lineBytes + y * positionBytes.
struct LanePlanes {
  uint8_t* base;
  ptrdiff_t planeBytes, lineBytes, positionBytes;
  int positions;
  int ring;
  uint8_t* Line(int i) const { return base + ((i + 2) % ring) * lineBytes; }
};

inline uint8_t* AlignUp64(uint8_t* p) {
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 63) & ~static_cast<uintptr_t>(63));
}

// Where the lane layout keeps what, within the sizes StaircaseLaneBytes counts.
struct LaneScratch {
  LanePlanes planes;
  uint8_t* marks;  // position y, line i, lane k at marks + y * markStride + 32 * i + k
  ptrdiff_t markStride;
  uint8_t* records;  // colour at the start of line i: records + 96 * i + 32 * c
  uint8_t* edge;     // 32 x (perLane + 10) pixel words for runs that reach past the picture
};

// The columns: every line laid out, position after position (the rows of
// the picture read in order), a position's lines and planes side by side,
// an odd number of cache lines a position. The rows: a few lines in hand,
// each line's positions side by side.
LaneScratch LayoutLaneScratch(uint8_t* scratch, const LaneRuns& runs, int positions, bool columns) {
  const ptrdiff_t p = positions;
  LaneScratch s;
  s.planes.base = AlignUp64(scratch);
  s.planes.positions = positions;
  if (columns) {
    const int slots = (runs.perLane + 3 + 7) / 8 * 8;
    s.planes.ring = slots;
    s.planes.planeBytes = 32;
    s.planes.lineBytes = 96;
    s.planes.positionBytes = 96 * slots + 64;
    s.marks = AlignUp64(s.planes.base + s.planes.positionBytes * p);
  } else {
    s.planes.ring = kRowRing;
    s.planes.lineBytes = 32 * p;
    s.planes.positionBytes = 32;
    s.planes.planeBytes = kRowRing * s.planes.lineBytes;
    s.marks = AlignUp64(s.planes.base + 3 * s.planes.planeBytes);
  }
  s.markStride = 32 * static_cast<ptrdiff_t>(runs.perLane);
  s.records = AlignUp64(s.marks + s.markStride * p + 32 * 32);
  s.edge = AlignUp64(s.records + 96 * (runs.perLane + 1));
  return s;
}

inline __m256i LoadAt(const uint8_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
inline void StoreAt(uint8_t* p, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }

// Pixel j (0 .. 7) of each of 32 lanes' sources, split into the three
// colour planes: plane c at dst + c * planeBytes + j * step.
void SplitLanes8(const uint8_t* const src[32], __m256i split, uint8_t* dst, ptrdiff_t step, ptrdiff_t planeBytes) {
  __m256i px[8][4];
  for (int g = 0; g < 4; ++g) {
    __m256i v[8];
    for (int k = 0; k < 8; ++k) v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src[8 * g + k]));
    Transpose8x8(v);
    for (int j = 0; j < 8; ++j) px[j][g] = v[j];
  }
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (int j = 0; j < 8; ++j) {
    // Each group's quadwords: its eight lanes' channel 0, 1, 2.
    __m256i q[4];
    for (int g = 0; g < 4; ++g) q[g] = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(px[j][g], split), order);
    const __m256i lo01 = _mm256_unpacklo_epi64(q[0], q[1]), hi01 = _mm256_unpackhi_epi64(q[0], q[1]);
    const __m256i lo23 = _mm256_unpacklo_epi64(q[2], q[3]), hi23 = _mm256_unpackhi_epi64(q[2], q[3]);
    uint8_t* out = dst + j * step;
    StoreAt(out, _mm256_permute2x128_si256(lo01, lo23, 0x20));
    StoreAt(out + planeBytes, _mm256_permute2x128_si256(hi01, hi23, 0x20));
    StoreAt(out + 2 * planeBytes, _mm256_permute2x128_si256(lo01, lo23, 0x31));
  }
}

// Per 128-bit half: channel bytes s, s + 1, s + 2 of four pixels gathered
// into the half's dwords 0, 1, 2.
__m256i SplitControl(int colourShift) {
  const int s = colourShift / 8;
  alignas(32) int8_t control[32];
  for (int h = 0; h < 2; ++h)
    for (int c = 0; c < 4; ++c)
      for (int p = 0; p < 4; ++p) control[16 * h + 4 * c + p] = static_cast<int8_t>(c < 3 ? 4 * p + s + c : -1);
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(control));
}

struct Rgb {
  uint8_t c[3];
  bool operator==(const Rgb&) const = default;
};

inline Rgb RgbOf(uint32_t word, int shift) {
  return Rgb{{static_cast<uint8_t>(word >> shift), static_cast<uint8_t>(word >> (shift + 8)),
              static_cast<uint8_t>(word >> (shift + 16))}};
}
inline uint32_t WordOf(const Rgb& c, int shift) {
  return (static_cast<uint32_t>(c.c[0]) | static_cast<uint32_t>(c.c[1]) << 8 | static_cast<uint32_t>(c.c[2]) << 16)
         << shift;
}

// The column scan's layout: lane k's line i is picture column Start(k) + i
// (clamped into the picture), positions are rows.
class ColumnLayout {
 public:
  ColumnLayout(const StaircaseScanJob& job, const LaneRuns& runs, const LaneScratch& s)
      : job_(job), runs_(runs), s_(s), split_(SplitControl(job.colourShift)) {}

  // Everything at the first call.
  void Prepare(int) {
    if (!laid_) LayOut();
    laid_ = true;
  }
  Rgb Pixel(int k, int line, int y) const {
    return RgbOf(Word(job_.src + y * job_.srcStride + 4 * static_cast<ptrdiff_t>(runs_.Start(k) + line)),
                 job_.colourShift);
  }

 private:
  void LayOut() {
    const int w = job_.width, h = job_.height, slots = s_.planes.ring;
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = job_.src + y * job_.srcStride;
      const uint8_t* src[32];
      for (int k = 0; k < 32; ++k) {
        const int from = runs_.Start(k) - 2;
        if (from >= 0 && from + slots <= w) {
          src[k] = row + 4 * static_cast<ptrdiff_t>(from);
          continue;
        }
        // Edge pixels repeated either side of what the picture holds.
        uint8_t* edge = s_.edge + 4 * static_cast<ptrdiff_t>(slots) * k;
        const int inFrom = std::max(0, -from), inTo = std::max(inFrom, std::min(slots, w - from));
        for (int j = 0; j < inFrom; ++j) std::memcpy(edge + 4 * j, row, 4);
        std::memcpy(edge + 4 * inFrom, row + 4 * static_cast<ptrdiff_t>(from + inFrom),
                    4 * static_cast<size_t>(inTo - inFrom));
        for (int j = inTo; j < slots; ++j) std::memcpy(edge + 4 * j, row + 4 * static_cast<ptrdiff_t>(w - 1), 4);
        src[k] = edge;
      }
      if (y + 2 < h) {
        // The rows come in 32 places at once: ask for the one after next.
        const uint8_t* ahead = row + 2 * job_.srcStride;
        for (ptrdiff_t b = 0; b < 4 * static_cast<ptrdiff_t>(w); b += 64)
          _mm_prefetch(reinterpret_cast<const char*>(ahead + b), _MM_HINT_T0);
      }
      uint8_t* dst = s_.planes.base + y * s_.planes.positionBytes;
      for (int j = 0; j < slots; j += 8) {
        SplitLanes8(src, split_, dst + j * s_.planes.lineBytes, s_.planes.lineBytes, s_.planes.planeBytes);
        for (const uint8_t*& p : src) p += 32;
      }
    }
  }

  const StaircaseScanJob& job_;
  const LaneRuns& runs_;
  const LaneScratch& s_;
  __m256i split_;
  bool laid_ = false;
};

// The row scan's layout: lane k's line i is picture row Start(k) + i
// (clamped), positions are columns.
class RowLayout {
 public:
  RowLayout(const StaircaseScanJob& job, const LaneRuns& runs, const LaneScratch& s)
      : job_(job), runs_(runs), s_(s), split_(SplitControl(job.colourShift)) {}

  void Prepare(int line) {
    for (; laid_ <= line + 1; ++laid_) LayOut(laid_);
  }
  Rgb Pixel(int k, int line, int x) const {
    return RgbOf(Word(job_.src + (runs_.Start(k) + line) * job_.srcStride + 4 * static_cast<ptrdiff_t>(x)),
                 job_.colourShift);
  }

 private:
  void LayOut(int i) {
    const int w = job_.width, h = job_.height;
    const int byte = job_.colourShift / 8;
    const uint8_t* src[32];
    for (int k = 0; k < 32; ++k) src[k] = job_.src + std::clamp(runs_.Start(k) + i, 0, h - 1) * job_.srcStride;
    uint8_t* line = s_.planes.Line(i);
    int x = 0;
    for (; x + 8 <= w; x += 8) {
      // One cache line of each row every other block of eight pixels.
      if (x % 16 == 0 && x + 64 < w)
        for (const uint8_t* p : src) _mm_prefetch(reinterpret_cast<const char*>(p + 256), _MM_HINT_T0);
      SplitLanes8(src, split_, line + 32 * x, 32, s_.planes.planeBytes);
      for (const uint8_t*& p : src) p += 32;
    }
    for (; x < w; ++x) {
      for (int k = 0; k < 32; ++k)
        for (int c = 0; c < 3; ++c) line[c * s_.planes.planeBytes + 32 * x + k] = src[k][byte + c];
      for (const uint8_t*& p : src) p += 4;
    }
  }

  const StaircaseScanJob& job_;
  const LaneRuns& runs_;
  const LaneScratch& s_;
  __m256i split_;
  int laid_ = -2;
};

// What a lane's step decided, one byte a position: the marks it lays
// reach three positions back and two on, so they are spread afterwards
// (DecodeMarks) rather than carried through the steps in registers.
constexpr uint8_t kStepStair = 1, kStepSoft = 2, kStepBack2 = 4, kStepBack3 = 8, kStepOn2 = 16, kStepOn3 = 32;

// Where a pass finds the vector of line `across` (-1, 0, 1 from the line
// scanned), `along` positions from the current one, plane c: as a fixed
// displacement from one pointer per step wherever the layout allows, so
// that the loop keeps its addresses in a few registers.
struct ColumnGeometry {
  // Lines 96 bytes apart, planes 32; positions ps apart.
  const uint8_t* centre;
  ptrdiff_t ps;
  const uint8_t* Load(const uint8_t* at, int across, int along, int c) const {
    return at + along * ps + 96 * across + 32 * c;
  }
  const uint8_t* At(int y) const { return centre + y * ps; }
};

struct RowGeometry {
  // Positions 32 bytes apart; the three lines anywhere, planes pb apart.
  const uint8_t *left, *centre, *right;
  ptrdiff_t pb;
  const uint8_t* Load(ptrdiff_t at, int across, int along, int c) const {
    const uint8_t* line = across < 0 ? left : across > 0 ? right : centre;
    return line + at + 32 * along + c * pb;
  }
  ptrdiff_t At(int y) const { return 32 * static_cast<ptrdiff_t>(y); }
};

template <bool kMarks, bool kSoften, class Geometry>
void LanePassOn(const Geometry& g, int positions, __m256i ref[3], __m256i tol, uint8_t* marks,
                ptrdiff_t markStride) {
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi8(1);
  auto in = [](__m256i a, __m256i lo, __m256i hi) {
    return _mm256_cmpeq_epi8(_mm256_max_epu8(_mm256_min_epu8(a, hi), lo), a);
  };
  struct Bounds {
    __m256i lo[3], hi[3];
  };
  auto bounds = [&](const __m256i v[3]) {
    Bounds b;
    for (int c = 0; c < 3; ++c) {
      b.lo[c] = _mm256_subs_epu8(v[c], tol);
      b.hi[c] = _mm256_adds_epu8(v[c], tol);
    }
    return b;
  };
  auto matchesLoaded = [&](const __m256i v[3], const Bounds& b) {
    return _mm256_and_si256(_mm256_and_si256(in(v[0], b.lo[0], b.hi[0]), in(v[1], b.lo[1], b.hi[1])),
                            in(v[2], b.lo[2], b.hi[2]));
  };
  const int last = positions - 4;
  if constexpr (kMarks)
    for (int y = 0; y < positions; ++y)
      if (y < 3 || y > last) StoreAt(marks + y * markStride, zero);
  __m256i skip = zero;
  for (int y = 3; y <= last; ++y) {
    const auto o = g.At(y);
    auto load = [&](int across, int along, int c) { return LoadAt(g.Load(o, across, along, c)); };
    auto matches = [&](int across, int along, const Bounds& b) {
      return _mm256_and_si256(
          _mm256_and_si256(in(load(across, along, 0), b.lo[0], b.hi[0]), in(load(across, along, 1), b.lo[1], b.hi[1])),
          in(load(across, along, 2), b.lo[2], b.hi[2]));
    };
    // Some channel within the tolerance: not far.
    auto notFar = [&](int across, int along, const Bounds& b, __m256i& match) {
      const __m256i c0 = in(load(across, along, 0), b.lo[0], b.hi[0]),
                    c1 = in(load(across, along, 1), b.lo[1], b.hi[1]),
                    c2 = in(load(across, along, 2), b.lo[2], b.hi[2]);
      match = _mm256_and_si256(_mm256_and_si256(c0, c1), c2);
      return _mm256_or_si256(_mm256_or_si256(c0, c1), c2);
    };
    const __m256i p[3] = {load(0, 0, 0), load(0, 0, 1), load(0, 0, 2)};
    const Bounds rb = bounds(ref);
    const __m256i event = _mm256_andnot_si256(matchesLoaded(p, rb), _mm256_cmpeq_epi8(skip, zero));
    skip = _mm256_subs_epu8(skip, one);
    if (!_mm256_testz_si256(event, event)) {
      // Back from the step, against the colour before it.
      const __m256i c1 = matches(0, -1, rb), c2 = matches(0, -2, rb), c3 = matches(0, -3, rb);
      __m256i ml1, mr1;
      const __m256i nearL = notFar(-1, -1, rb, ml1), nearR = notFar(1, -1, rb, mr1);
      const __m256i l1 = _mm256_andnot_si256(ml1, c1), r1 = _mm256_andnot_si256(mr1, c1);
      const __m256i l2 = _mm256_andnot_si256(matches(-1, -2, rb), _mm256_and_si256(l1, c2));
      const __m256i r2 = _mm256_andnot_si256(matches(1, -2, rb), _mm256_and_si256(r1, c2));
      const __m256i l3 = _mm256_andnot_si256(matches(-1, -3, rb), _mm256_and_si256(l2, c3));
      const __m256i r3 = _mm256_andnot_si256(matches(1, -3, rb), _mm256_and_si256(r2, c3));
      __m256i soft = zero;
      if constexpr (kSoften) {
        soft = _mm256_andnot_si256(_mm256_or_si256(matches(-1, 0, rb), matches(1, 0, rb)),
                                   _mm256_and_si256(nearL, nearR));
      }
      // On from the step, against its colour; the centre at the step is p.
      const Bounds pb3 = bounds(p);
      const __m256i zl0 = matches(-1, 0, pb3), zr0 = matches(1, 0, pb3);
      const __m256i d1 = matches(0, 1, pb3), d2 = matches(0, 2, pb3);
      const __m256i fl2 = _mm256_andnot_si256(_mm256_or_si256(zl0, matches(-1, 1, pb3)), d1);
      const __m256i fr2 = _mm256_andnot_si256(_mm256_or_si256(zr0, matches(1, 1, pb3)), d1);
      const __m256i fl3 = _mm256_andnot_si256(matches(-1, 2, pb3), _mm256_and_si256(fl2, d2));
      const __m256i fr3 = _mm256_andnot_si256(matches(1, 2, pb3), _mm256_and_si256(fr2, d2));
      const __m256i stair =
          _mm256_andnot_si256(_mm256_and_si256(zl0, zr0), _mm256_and_si256(event, _mm256_or_si256(l1, r1)));
      const __m256i sf2 = _mm256_and_si256(stair, _mm256_or_si256(fl2, fr2));
      const __m256i sf3 = _mm256_and_si256(stair, _mm256_or_si256(fl3, fr3));
      if constexpr (kSoften) soft = _mm256_and_si256(soft, _mm256_andnot_si256(stair, event));
      if constexpr (kMarks) {
        auto bit = [](__m256i m, uint8_t b) { return _mm256_and_si256(m, _mm256_set1_epi8(static_cast<char>(b))); };
        const __m256i back =
            _mm256_or_si256(bit(_mm256_or_si256(l2, r2), kStepBack2), bit(_mm256_or_si256(l3, r3), kStepBack3));
        const __m256i on = _mm256_or_si256(bit(sf2, kStepOn2), bit(sf3, kStepOn3));
        const __m256i code = _mm256_or_si256(_mm256_or_si256(bit(soft, kStepSoft), on),
                                             _mm256_and_si256(stair, _mm256_or_si256(back, one)));
        StoreAt(marks + y * markStride, code);
      }
      // The colours again from memory: fewer vectors live through the step.
      for (int c = 0; c < 3; ++c) {
        const __m256i after =
            _mm256_blendv_epi8(_mm256_blendv_epi8(load(0, 0, c), load(0, 1, c), sf2), load(0, 2, c), sf3);
        ref[c] = _mm256_blendv_epi8(ref[c], after, event);
      }
      // A staircase's lane skips the fwd positions after the step.
      skip = _mm256_sub_epi8(_mm256_sub_epi8(_mm256_sub_epi8(skip, stair), sf2), sf3);
    } else if constexpr (kMarks) {
      StoreAt(marks + y * markStride, zero);
    }
  }
}

// One line of every lane from position 3 to positions - 4, as the steps
// read; marks (one vector a position, markStride apart, all written) get
// the steps' decisions, which DecodeMarks turns into 1 where the line's own
// staircase is replaced and 2 where the straight-edge test replaces the
// three pixels across the lines.
template <bool kMarks, bool kSoften>
void LanePass(const LanePlanes& pl, int line, __m256i ref[3], __m256i tol, uint8_t* marks, ptrdiff_t markStride) {
  if (pl.planeBytes == 32 && pl.lineBytes == 96) {
    const ColumnGeometry g{pl.Line(line), pl.positionBytes};
    LanePassOn<kMarks, kSoften>(g, pl.positions, ref, tol, marks, markStride);
  } else {
    const RowGeometry g{pl.Line(line - 1), pl.Line(line), pl.Line(line + 1), pl.planeBytes};
    LanePassOn<kMarks, kSoften>(g, pl.positions, ref, tol, marks, markStride);
  }
}

// The steps' decisions of one line into its marks, in place: a position is
// the line's own when a staircase stepped there or one after it, two or
// three after it with a run back that long, or one or two before it with a
// run on that long; soft when the next step softened.
void DecodeMarks(uint8_t* marks, ptrdiff_t markStride, int positions) {
  const __m256i zero = _mm256_setzero_si256();
  auto code = [&](int y) { return y >= 0 && y < positions ? LoadAt(marks + y * markStride) : zero; };
  auto has = [](__m256i v, uint8_t b) {
    const __m256i m = _mm256_set1_epi8(static_cast<char>(b));
    return _mm256_and_si256(v, m);
  };
  // Codes of positions y - 2 .. y + 3.
  __m256i m2 = zero, m1 = zero, c0 = code(0), p1 = code(1), p2 = code(2), p3 = code(3);
  for (int y = 0; y < positions; ++y) {
    const __m256i own = _mm256_or_si256(
        _mm256_or_si256(_mm256_or_si256(has(c0, kStepStair), has(p1, kStepStair)),
                        _mm256_or_si256(has(p2, kStepBack2), has(p3, kStepBack3))),
        _mm256_or_si256(has(m1, kStepOn2), has(m2, kStepOn3)));
    const __m256i v = _mm256_or_si256(_mm256_min_epu8(own, _mm256_set1_epi8(1)), has(p1, kStepSoft));
    StoreAt(marks + y * markStride, v);
    m2 = m1, m1 = c0, c0 = p1, p1 = p2, p2 = p3, p3 = code(y + 4);
  }
}

// Lane k's line `line` scanned pixel by pixel from `ref`, its marks
// replacing that lane's bytes of the line's marks.
template <class Layout>
void RescanLane(const Layout& layout, int positions, int line, int k, int t, bool soften, Rgb& ref, uint8_t* marks,
                ptrdiff_t markStride) {
  auto at = [&](int i, int y) { return layout.Pixel(k, i, y); };
  auto within = [&](const Rgb& a, const Rgb& b, int c) { return std::abs(a.c[c] - b.c[c]) <= t; };
  auto match = [&](const Rgb& a, const Rgb& b) { return within(a, b, 0) && within(a, b, 1) && within(a, b, 2); };
  auto far = [&](const Rgb& a, const Rgb& b) { return !within(a, b, 0) && !within(a, b, 1) && !within(a, b, 2); };
  auto run = [&](const Rgb& colour, int first, int direction) {
    int best = 0;
    for (int n : {-1, 1}) {
      int count = 0;
      for (int j = 0; j < 3; ++j) {
        const int y = first + direction * j;
        if (!match(at(line, y), colour) || match(at(line + n, y), colour)) break;
        ++count;
      }
      best = std::max(best, count);
    }
    return best;
  };
  uint8_t* mark = marks + k;
  for (int y = 0; y < positions; ++y) mark[y * markStride] = 0;
  for (int y = 3; y <= positions - 4;) {
    const Rgb p = at(line, y);
    if (match(p, ref)) {
      ++y;
      continue;
    }
    const int back = run(ref, y - 1, -1), fwd = run(p, y, 1);
    if (back > 0 && fwd > 0) {
      for (int j = y - back; j < y + fwd; ++j) mark[j * markStride] |= 1;
      ref = at(line, y + fwd - 1);
      y += fwd + 1;
      continue;
    }
    if (soften && !match(at(line - 1, y), ref) && !far(at(line - 1, y - 1), ref) && !match(at(line + 1, y), ref) &&
        !far(at(line + 1, y - 1), ref))
      mark[(y - 1) * markStride] |= 2;
    ref = p;
    ++y;
  }
}

// All lines of all runs from `start`; returns the colour the last run
// ends with. The marks are right for every run once this returns.
template <class Layout>
Rgb ScanLanes(Layout& layout, const LaneRuns& runs, const LaneScratch& s, Rgb start, int threshold, bool soften) {
  const LanePlanes& pl = s.planes;
  const __m256i tol = _mm256_set1_epi8(static_cast<char>(threshold));
  __m256i ref[3];
  for (int c = 0; c < 3; ++c) ref[c] = _mm256_set1_epi8(static_cast<char>(start.c[c]));
  // The guesses: the colour the line before each run ends with.
  layout.Prepare(-1);
  if (soften) {
    LanePass<false, true>(pl, -1, ref, tol, nullptr, 0);
  } else {
    LanePass<false, false>(pl, -1, ref, tol, nullptr, 0);
  }
  const __m256i first = _mm256_setr_epi32(0xFF, 0, 0, 0, 0, 0, 0, 0);
  for (int c = 0; c < 3; ++c)
    ref[c] = _mm256_blendv_epi8(ref[c], _mm256_set1_epi8(static_cast<char>(start.c[c])), first);
  for (int i = 0; i < runs.perLane; ++i) {
    for (int c = 0; c < 3; ++c) StoreAt(s.records + 96 * i + 32 * c, ref[c]);
    layout.Prepare(i);
    uint8_t* marks = s.marks + 32 * i;
    if (soften) {
      LanePass<true, true>(pl, i, ref, tol, marks, s.markStride);
    } else {
      LanePass<true, false>(pl, i, ref, tol, marks, s.markStride);
    }
    DecodeMarks(marks, s.markStride, pl.positions);
  }
  for (int c = 0; c < 3; ++c) StoreAt(s.records + 96 * runs.perLane + 32 * c, ref[c]);
  auto kept = [&](int i, int k) {
    const uint8_t* r = s.records + 96 * i + k;
    return Rgb{{r[0], r[32], r[64]}};
  };
  Rgb truth = kept(runs.Count(0), 0);
  for (int k = 1; k < 32; ++k) {
    const int count = runs.Count(k);
    if (kept(0, k) == truth) {
      truth = kept(count, k);
      continue;
    }
    for (int i = 0; i < count; ++i) {
      RescanLane(layout, pl.positions, i, k, threshold, soften, truth, s.marks + 32 * i, s.markStride);
      if (truth == kept(i + 1, k)) {
        truth = kept(count, k);
        break;
      }
    }
  }
  return truth;
}

// 32 rows of 32 bytes turned into 32 columns: each half of 16 rows as two
// 16 x 16 blocks at once (four rounds of interleaving), then the blocks
// swapped across the 128-bit halves.
void Transpose32x32(__m256i v[32]) {
  for (int half = 0; half < 32; half += 16) {
    __m256i* x = v + half;
    for (int round = 0; round < 4; ++round) {
      __m256i y[16];
      for (int j = 0; j < 8; ++j) {
        y[2 * j] = _mm256_unpacklo_epi8(x[j], x[j + 8]);
        y[2 * j + 1] = _mm256_unpackhi_epi8(x[j], x[j + 8]);
      }
      for (int j = 0; j < 16; ++j) x[j] = y[j];
    }
  }
  __m256i out[32];
  for (int c = 0; c < 16; ++c) {
    out[c] = _mm256_permute2x128_si256(v[c], v[16 + c], 0x20);
    out[16 + c] = _mm256_permute2x128_si256(v[c], v[16 + c], 0x31);
  }
  for (int c = 0; c < 32; ++c) v[c] = out[c];
}

// The first n (1 .. 32) bytes of v to p, or'ed with what is there when `merge`.
inline void PutBytes(uint8_t* p, __m256i v, int n, bool merge) {
  if (n == 32) {
    if (merge) v = _mm256_or_si256(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    return;
  }
  alignas(32) uint8_t bytes[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), v);
  for (int j = 0; j < n; ++j) p[j] = merge ? static_cast<uint8_t>(p[j] | bytes[j]) : bytes[j];
}

// The column marks into the picture's marks, every byte written (the
// column's own marks as kColumnOwn, straight-edge marks as kColumnSoft).
// The last block of 32 lines goes first: a run's stores there may run on
// into the next run's first lines, which the blocks after it write again.
void ColumnMarksBack(const StaircaseScanJob& job, const LaneRuns& runs, const LaneScratch& s) {
  const int w = job.width, h = job.height;
  for (int y = 0; y < h; ++y) {
    uint8_t* out = job.marks + y * job.marksStride;
    const uint8_t* line = s.marks + y * s.markStride;
    for (int i0 = (runs.perLane - 1) / 32 * 32; i0 >= 0; i0 -= 32) {
      __m256i v[32];
      for (int j = 0; j < 32; ++j) v[j] = LoadAt(line + 32 * (i0 + j));
      Transpose32x32(v);
      for (int k = 0; k < 32; ++k) {
        const int n = std::min(32, runs.Count(k) - i0), at = runs.Start(k) + i0;
        if (n <= 0) continue;
        if (n == 32 || at + 32 <= w) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), v[k]);
        } else {
          PutBytes(out + at, v[k], n, false);
        }
      }
    }
    out[0] = 0;
    out[w - 1] = 0;
  }
}

// The row marks or'ed into the picture's marks as kRowOwn and kRowSoft.
void RowMarksBack(const StaircaseScanJob& job, const LaneRuns& runs, const LaneScratch& s) {
  const int w = job.width;
  static_assert(kRowOwn == kColumnOwn << 2 && kRowSoft == kColumnSoft << 2);
  for (int i = 0; i < runs.perLane; ++i) {
    const uint8_t* line = s.marks + 32 * i;
    for (int x0 = 0; x0 < w; x0 += 32) {
      const int n = std::min(32, w - x0);
      __m256i v[32];
      for (int j = 0; j < 32; ++j) v[j] = j < n ? LoadAt(line + (x0 + j) * s.markStride) : _mm256_setzero_si256();
      Transpose32x32(v);
      for (int k = 0; k < 32; ++k) {
        if (i >= runs.Count(k)) continue;
        PutBytes(job.marks + (runs.Start(k) + i) * job.marksStride + x0, _mm256_slli_epi16(v[k], 2), n, true);
      }
    }
  }
}

// The column scan through the lanes; the colour it ends with.
uint32_t LaneColumns(const StaircaseScanJob& job, uint32_t ref) {
  const LaneRuns runs = RunsOf(1, job.width - 2);
  const LaneScratch s = LayoutLaneScratch(job.scratch, runs, job.height, true);
  ColumnLayout layout(job, runs, s);
  const Rgb end = ScanLanes(layout, runs, s, RgbOf(ref, job.colourShift), job.threshold, job.soften);
  ColumnMarksBack(job, runs, s);
  return WordOf(end, job.colourShift);
}

uint32_t LaneRows(const StaircaseScanJob& job, uint32_t ref) {
  const LaneRuns runs = RunsOf(1, job.height - 2);
  const LaneScratch s = LayoutLaneScratch(job.scratch, runs, job.width, false);
  RowLayout layout(job, runs, s);
  const Rgb end = ScanLanes(layout, runs, s, RgbOf(ref, job.colourShift), job.threshold, job.soften);
  RowMarksBack(job, runs, s);
  return WordOf(end, job.colourShift);
}

// How often a pixel of a few sample rows differs from the one below it and
// from the one after it: a scan starts a step about as often. The lanes pay
// for every position of every line, the strips skip quiet stretches nearly
// free, so the lanes only win where most pixels start a step.
struct StepShare {
  int down = 0, across = 0, pixels = 0;
};

StepShare SampleSteps(const StaircaseScanJob& job, const ColourTest& test) {
  StepShare share;
  const int w = job.width, h = job.height;
  if (w < 2 || h < 2) return share;
  constexpr int kSamples = 8;
  for (int i = 0; i < kSamples; ++i) {
    const int y = std::min((h - 2) * (2 * i + 1) / (2 * kSamples), h - 2);
    const uint8_t* row = job.src + y * job.srcStride;
    const uint8_t* below = row + job.srcStride;
    for (int x = 0; x + 1 < w; ++x) {
      const uint32_t p = Word(row + 4 * static_cast<ptrdiff_t>(x));
      share.down += !test.Matches(p, Word(below + 4 * static_cast<ptrdiff_t>(x)));
      share.across += !test.Matches(p, Word(row + 4 * static_cast<ptrdiff_t>(x) + 4));
    }
    share.pixels += w - 1;
  }
  return share;
}

// Lanes from this share of pixels starting a step (in 1/16).
constexpr int kLaneShare = 10;

void Scan8(const StaircaseScanJob& job) {
  const int w = job.width, h = job.height;
  const ColourTest sampleTest{job.colourShift, job.threshold, 0xFFFFFFu << job.colourShift};
  const StepShare share = SampleSteps(job, sampleTest);
  const bool laneColumns =
      w > 2 && h > 6 && w - 2 >= 32 * kLaneMinLines && 16 * share.down >= kLaneShare * share.pixels;
  const bool laneRows =
      h > 2 && w > 6 && h - 2 >= 32 * kLaneMinLines && 16 * share.across >= kLaneShare * share.pixels;
  // The lanes write every mark of the columns; the strips only their own.
  if (!laneColumns)
    for (int y = 0; y < h; ++y)
      std::memset(job.marks + static_cast<ptrdiff_t>(y) * job.marksStride, 0, static_cast<size_t>(w));
  const int n = std::max(w, h);
  uint8_t* record = job.scratch;
  uint8_t* from = record + n * kRecorded;
  uint8_t* strip = record + n * (kRecorded + 4);                    // w x 10 pixels
  uint8_t* stripMarks = strip + static_cast<ptrdiff_t>(w) * 40;     // w x 8
  uint8_t* redo = stripMarks + static_cast<ptrdiff_t>(w) * 8 + 32;  // n
  uint8_t* rows = redo + n + 32;                                    // 2 x (w + 64)
  LaneScanner lanes(job.colourShift, job.threshold, job.soften, record, from);
  const ColourTest& test = lanes.Test();
  auto pixel = [&](int x, int y) { return Word(job.src + y * job.srcStride + 4 * static_cast<ptrdiff_t>(x)); };
  uint32_t ref = 0;

  if (laneColumns) {
    ref = LaneColumns(job, ref);
  } else if (w > 2 && h > 6) {
    std::memset(redo, 0, static_cast<size_t>(n));
    int x = 1;
    for (; x + 7 <= w - 2; x += 8) {
      uint32_t start[8];
      std::fill(start, start + 8, ref);
      const Strip s{job.src + 4 * static_cast<ptrdiff_t>(x),
                    job.srcStride,
                    h,
                    job.marks + x,
                    job.marksStride,
                    kColumnOwn,
                    kColumnSoft,
                    true};
      ref = lanes.Run(s, start, redo);
    }
    for (; x <= w - 2; ++x) {
      const Line line{job.src + 4 * static_cast<ptrdiff_t>(x), job.srcStride, 4};
      LineState state{ref, 3};
      RunLine(line, test, job.soften, h - 4, MarkSink{job.marks + x, job.marksStride, kColumnOwn, kColumnSoft}, state,
              [](const LineState&) { return false; });
      ref = state.ref;
    }
  }

  if (laneRows) {
    ref = LaneRows(job, ref);
  } else if (h > 2 && w > 6) {
    std::memset(redo, 0, static_cast<size_t>(n));
    int y = 1;
    for (; y + 7 <= h - 2; y += 8) {
      // Rows y - 1 .. y + 8 as columns of ten pixels.
      int x = 0;
      for (; x + 8 <= w; x += 8) {
        __m256i v[8];
        for (int r = 0; r < 8; ++r)
          v[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(job.src + (y - 1 + r) * job.srcStride + 4 * x));
        Transpose8x8(v);
        for (int k = 0; k < 8; ++k) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(strip + (x + k) * 40), v[k]);
          const uint32_t extra[2] = {pixel(x + k, y + 7), pixel(x + k, y + 8)};
          std::memcpy(strip + (x + k) * 40 + 32, extra, 8);
        }
      }
      for (; x < w; ++x)
        for (int r = 0; r < 10; ++r) {
          const uint32_t v = pixel(x, y - 1 + r);
          std::memcpy(strip + x * 40 + 4 * r, &v, 4);
        }
      uint32_t start[8];
      std::fill(start, start + 8, ref);
      std::memset(stripMarks, 0, static_cast<size_t>(w) * 8);
      const Strip s{strip + 4, 40, w, stripMarks, 8, kRowOwn, kRowSoft, false};
      ref = lanes.Run(s, start, redo);
      // Back into the rows of the marks.
      x = 0;
      for (; x + 8 <= w; x += 8) {
        __m128i r[8];
        for (int k = 0; k < 8; ++k) r[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(stripMarks + (x + k) * 8));
        const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
        const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
        const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
        const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
        const __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                              _mm_unpackhi_epi32(b1, b3)};
        for (int j = 0; j < 8; ++j) {
          uint8_t* out = job.marks + (y + j) * job.marksStride + x;
          const __m128i lane = j % 2 ? _mm_unpackhi_epi64(c[j / 2], c[j / 2]) : c[j / 2];
          _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                           _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out)), lane));
        }
      }
      for (; x < w; ++x)
        for (int j = 0; j < 8; ++j) job.marks[(y + j) * job.marksStride + x] |= stripMarks[x * 8 + j];
    }
    for (; y <= h - 2; ++y) {
      const Line line{job.src + y * job.srcStride, 4, job.srcStride};
      LineState state{ref, 3};
      RunLine(line, test, job.soften, w - 4, MarkSink{job.marks + y * job.marksStride, 1, kRowOwn, kRowSoft}, state,
              [](const LineState&) { return false; });
      ref = state.ref;
    }
  }

  // The bits into 255 or 0: a straight-edge mark covers the scanning line
  // and both neighbour lines.
  uint8_t* prev = rows + 32;
  uint8_t* cur = prev + w + 64;
  std::memset(prev - 1, 0, static_cast<size_t>(w) + 2);
  cur[-1] = 0;
  cur[w] = 0;
  for (int y = 0; y < h; ++y) {
    uint8_t* m = job.marks + y * job.marksStride;
    const uint8_t* below = y + 1 < h ? m + job.marksStride : nullptr;
    std::memcpy(cur, m, static_cast<size_t>(w));
    int x = 0;
    const __m256i own = _mm256_set1_epi8(kColumnOwn | kRowOwn), soft = _mm256_set1_epi8(kColumnSoft),
                  rowSoft = _mm256_set1_epi8(kRowSoft), zero = _mm256_setzero_si256();
    if (below) {
      for (; x + 32 <= w; x += 32) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + x));
        const __m256i side = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + x - 1)),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + x + 1)));
        const __m256i vertical = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + x)),
                                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + x)));
        const __m256i v =
            _mm256_or_si256(_mm256_and_si256(c, _mm256_or_si256(own, _mm256_or_si256(soft, rowSoft))),
                            _mm256_or_si256(_mm256_and_si256(side, soft), _mm256_and_si256(vertical, rowSoft)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(m + x),
                            _mm256_xor_si256(_mm256_cmpeq_epi8(v, zero), _mm256_set1_epi8(-1)));
      }
    }
    for (; x < w; ++x) {
      const int v = (cur[x] & (kColumnOwn | kRowOwn | kColumnSoft | kRowSoft)) |
                    ((cur[x - 1] | cur[x + 1]) & kColumnSoft) | ((prev[x] | (below ? below[x] : 0)) & kRowSoft);
      m[x] = v ? 255 : 0;
    }
    std::swap(prev, cur);
    cur[-1] = 0;
    cur[w] = 0;
  }
}

// The smoothed colour of one pixel, edges repeated.
uint32_t Smoothed(const StaircaseApplyJob& job, int x, int y) {
  uint32_t v = 0;
  for (int c = 0; c < 4; ++c) {
    auto at = [&](int dx, int dy) {
      const int px = std::clamp(x + dx, 0, job.width - 1), py = std::clamp(y + dy, 0, job.height - 1);
      return static_cast<int>((Word(job.src + py * job.srcStride + 4 * static_cast<ptrdiff_t>(px)) >> (8 * c)) & 0xFF);
    };
    auto across = [&](int dy) { return (at(-1, dy) + 2 * at(0, dy)) + at(1, dy); };
    v |= static_cast<uint32_t>(((across(-1) + 2 * across(0)) + across(1) + 8) >> 4) << (8 * c);
  }
  return v;
}

#include "GaussRowsAvx2.inc"

// Pixels of a row are smoothed in stretches of this many chunks of eight.
constexpr int kStretch = 32;

void Apply8(const StaircaseApplyJob& job) {
  const int w = job.width, h = job.height;
  const uint32_t alpha = 0xFFu << job.alphaShift;
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(alpha));
  const __m256i magenta = _mm256_set1_epi32(static_cast<int>(job.magenta & ~alpha));
  const __m256i eight = _mm256_set1_epi16(8);
  // The column sums top + 2 mid + bottom of a stretch's pixels and the two
  // beside it, four 16-bit channels a pixel.
  alignas(32) uint16_t columns[4 * (8 * kStretch + 4)];
  // Chunks of eight pixels from pixel 1, each with a pixel to either side.
  const int chunks = w >= 10 ? (w - 10) / 8 + 1 : 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* mid = job.src + y * job.srcStride;
    const uint8_t* top = job.src + std::max(y - 1, 0) * job.srcStride;
    const uint8_t* bot = job.src + std::min(y + 1, h - 1) * job.srcStride;
    const uint8_t* m = job.marks + y * job.marksStride;
    uint8_t* out = job.dst + y * job.dstStride;
    auto one = [&](int x) {
      uint32_t v = Word(mid + 4 * x);
      if (m[x]) v = ((job.showChanged ? job.magenta : Smoothed(job, x, y)) & ~alpha) | (v & alpha);
      std::memcpy(out + 4 * x, &v, 4);
    };
    one(0);
    for (int first = 0; first < chunks; first += kStretch) {
      const int n = std::min(kStretch, chunks - first), x0 = 1 + 8 * first;
      int marked = 0;
      for (int c = 0; c < n; ++c) marked += Word(m + x0 + 8 * c) != 0 || Word(m + x0 + 8 * c + 4) != 0;
      // Where most chunks are marked, each pixel's column sum is made once.
      const bool dense = !job.showChanged && 4 * marked >= n;
      if (dense) {
        const int count = 8 * n + 2;
        int g = 0;
        for (; g + 4 <= count; g += 4) {
          const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(x0 - 1 + g);
          auto load = [&](const uint8_t* row) {
            return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at)));
          };
          const __m256i c = load(mid);
          const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(load(top), _mm256_add_epi16(c, c)), load(bot));
          _mm256_store_si256(reinterpret_cast<__m256i*>(columns + 4 * g), sum);
        }
        for (; g < count; ++g)
          for (int k = 0; k < 4; ++k) {
            const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(x0 - 1 + g) + k;
            columns[4 * g + k] = static_cast<uint16_t>(top[at] + 2 * mid[at] + bot[at]);
          }
      }
      for (int c = 0; c < n; ++c) {
        const int x = x0 + 8 * c;
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mid + 4 * x));
        const __m128i m8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + x));
        if (_mm_testz_si128(m8, _mm_set1_epi64x(-1))) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), s);
          continue;
        }
        __m256i colour = magenta;
        if (dense) {
          __m256i half[2];
          for (int k = 0; k < 2; ++k) {
            const uint16_t* left = columns + 32 * c + 16 * k;
            auto load = [](const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); };
            const __m256i centre = load(left + 4);
            const __m256i sum =
                _mm256_add_epi16(_mm256_add_epi16(load(left), _mm256_add_epi16(centre, centre)), load(left + 8));
            half[k] = _mm256_srli_epi16(_mm256_add_epi16(sum, eight), 4);
          }
          colour =
              _mm256_andnot_si256(alphaMask, _mm256_permute4x64_epi64(_mm256_packus_epi16(half[0], half[1]), 0xD8));
        } else if (!job.showChanged) {
          const ptrdiff_t v = 4 * (x - 1);
          colour = _mm256_andnot_si256(alphaMask, Gauss3x3Packed(top + v, mid + v, bot + v));
        }
        const __m256i marked8 = _mm256_cmpgt_epi32(_mm256_cvtepu8_epi32(m8), _mm256_setzero_si256());
        const __m256i replaced = _mm256_or_si256(colour, _mm256_and_si256(s, alphaMask));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), _mm256_blendv_epi8(s, replaced, marked8));
      }
    }
    for (int x = 1 + 8 * chunks; x < w; ++x) one(x);
  }
}

}  // namespace

const StaircaseKernels kStaircaseAvx2 = {Scan8, Apply8};
