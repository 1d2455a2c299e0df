#include "music/music.h"

#include <array>
#include <limits>

#include "base/ascii.h"

namespace mivo {
namespace {

// llround for the note lengths here (well below 2^52): the nearest integer,
// halves away from zero, without the maths library. x minus its truncation is
// exact in that range.
std::int64_t RoundHalfAway(double x) {
  if (x < 0) return -RoundHalfAway(-x);
  const auto whole = static_cast<std::int64_t>(x);
  return x - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

// --- Frequency tables, built at compile time ---

// 2^(1/12) by Newton's method, so the tables need no run-time maths.
constexpr double TwelfthRootOfTwo() {
  double x = 1.06;
  for (int i = 0; i < 60; ++i) {
    double x11 = 1;
    for (int j = 0; j < 11; ++j) x11 *= x;
    x -= (x11 * x - 2.0) / (12.0 * x11);
  }
  return x;
}

// Semitones above the lowest A, 27.5 Hz. Octaves are exact powers of two of
// 440 Hz, so the A's (27.5 among them) come out exact before rounding.
constexpr unsigned EqualTempered(int semitones) {
  double hz = 27.5;
  for (int i = 0; i < semitones / 12; ++i) hz *= 2;
  const double step = TwelfthRootOfTwo();
  for (int i = 0; i < semitones % 12; ++i) hz *= step;
  return static_cast<unsigned>(hz + 0.5);  // nearest, a half up
}

// Position p (1-based) of the natural-note table counted in semitones from
// its first entry: the letters run A B C D E F G from the A of 27.5 Hz.
constexpr int SemitonesAt(int position) {
  constexpr int kLetterSemitones[7] = {0, 2, 3, 5, 7, 8, 10};
  const int i = position - 1;
  return 12 * (i / 7) + kLetterSemitones[i % 7];
}

using FreqTable = std::array<std::uint16_t, kFreqLastPosition + 1>;  // [0] unused

constexpr FreqTable BuildTable(int semitone_shift) {
  FreqTable t{};
  for (int p = 1; p <= kFreqLastPosition; ++p)
    t[p] = static_cast<std::uint16_t>(EqualTempered(SemitonesAt(p) + semitone_shift));
  return t;
}

constexpr FreqTable kNaturalFreq = BuildTable(0);
constexpr FreqTable kSharpFreq = BuildTable(1);

static_assert(kNaturalFreq[1] == 28 && kNaturalFreq[2] == 31 && kNaturalFreq[3] == 33);
static_assert(kNaturalFreq[24] == 262 && kNaturalFreq[29] == 440);
static_assert(kNaturalFreq[52] == 4186 && kNaturalFreq[56] == 6272);
static_assert(kSharpFreq[2] == 33 && kSharpFreq[24] == 277 && kSharpFreq[26] == 349);
static_assert(kSharpFreq[30] == 523 && kSharpFreq[56] == 6645);

// k of p = 7 x Octave + k, for the letters A to G.
constexpr int kLetterOffset[7] = {8, 9, 3, 4, 5, 6, 7};

constexpr std::int16_t kNumberMax = std::numeric_limits<std::int16_t>::max();
constexpr std::int32_t kFactorMax = std::numeric_limits<std::int32_t>::max();

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

std::uint16_t NaturalFreq(int position) {
  return (position >= 1 && position <= kFreqLastPosition) ? kNaturalFreq[position] : 0;
}

std::uint16_t SharpFreq(int position) {
  return (position >= 1 && position <= kFreqLastPosition) ? kSharpFreq[position] : 0;
}

std::uint8_t MusicPlayer::Cursor::Peek() const { return AtEnd() ? 0 : AsciiUpper(text[pos]); }

MusicPlayer::MusicPlayer(Console& console) : console_(console) {}

// A run of digits; none gives 0. Longer numbers than 16 bits hold stop at
// the largest value.
std::int16_t MusicPlayer::ReadNumber(Cursor& at) {
  std::int32_t value = 0;
  while (IsDigit(at.Peek())) {
    value = value * 10 + (at.Peek() - '0');
    if (value > kNumberMax) value = kNumberMax;
    ++at.pos;
  }
  return static_cast<std::int16_t>(value);
}

// Each dot adds half (truncated); the factor stops at its largest value
// rather than overflowing on a long run of dots.
std::int32_t MusicPlayer::ReadDots(Cursor& at, std::int32_t factor) {
  while (at.Peek() == '.') {
    const std::int32_t half = factor / 2;
    factor = (factor > kFactorMax - half) ? kFactorMax : factor + half;
    ++at.pos;
  }
  return factor;
}

void MusicPlayer::Wait(std::int64_t ms) {
  constexpr std::int64_t kLongest = std::numeric_limits<std::uint32_t>::max();
  do {
    const std::int64_t part = ms > kLongest ? kLongest : ms;
    console_.PauseMs(static_cast<std::uint32_t>(part));
    ms -= part;
  } while (ms > 0);
}

void MusicPlayer::PlayMusic(const CountedString& text) {
  console_.SetBreakCheck(false);
  Cursor at{text, 0};
  bool stop = false;
  while (!at.AtEnd() && !stop) {
    const std::uint8_t c = at.Peek();
    switch (c) {
      case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G':
        ++at.pos;
        PlayNote(at, c - 'A', stop);
        break;
      case 'L': {  // default length
        ++at.pos;
        const std::int16_t n = ReadNumber(at);
        note_length_ = (n < 1 || n > 64) ? 4 : n;
        break;
      }
      case 'O': {  // octave
        ++at.pos;
        const std::int16_t n = ReadNumber(at);
        octave_ = (n > 7) ? 3 : n;
        break;
      }
      case 'T': {  // tempo
        ++at.pos;
        const std::int16_t n = ReadNumber(at);
        tempo_ = (n < 32 || n > 255) ? 120 : n;
        break;
      }
      case 'M': {  // articulation; an M at the very end just ends the string
        const std::uint8_t kind = (at.pos + 1 < text.size()) ? AsciiUpper(text[at.pos + 1]) : 0;
        if (kind == 'S') articulation_ = 6;
        if (kind == 'N') articulation_ = 7;
        if (kind == 'L') articulation_ = 8;
        at.pos += 2;
        break;
      }
      case 'P':
        ++at.pos;
        PlayPause(at);
        break;
      default:  // blanks, < >, stray digits and signs
        ++at.pos;
        break;
    }
  }
  console_.ToneOff();
}

void MusicPlayer::PlayNote(Cursor& at, int letter, bool& stop) {
  const int p = 7 * octave_ + kLetterOffset[letter];
  unsigned hz = NaturalFreq(p);
  const std::uint8_t sign = at.Peek();
  if (sign == '#' || sign == '+') {
    hz = SharpFreq(p);
    ++at.pos;
  } else if (sign == '-') {
    hz = SharpFreq(p - 1);  // the sharp of the letter below
    ++at.pos;
  }

  std::int16_t n = note_length_;
  if (IsDigit(at.Peek())) {
    n = ReadNumber(at);
    if (n == 0) n = note_length_;  // as P does with a length out of range
  }
  const std::int32_t f = ReadDots(at, 1000);

  // Floating point in this order, then the nearest integer (halves away
  // from zero).
  const double total_exact = ((static_cast<double>(f) / tempo_) / n) * 240;
  const std::int64_t total = RoundHalfAway(total_exact);
  const std::int64_t on = RoundHalfAway(static_cast<double>(articulation_ * total) / 8);
  const std::int64_t off = total - on;

  console_.ToneOn(hz);
  Wait(on);
  if (off != 0) {
    console_.ToneOff();
    Wait(off);
  }
  if (console_.KeyWaiting()) {
    if (key_hook_)
      key_hook_(stop);
    else
      stop = false;  // the default hook: the key stays for the door to read
  }
}

void MusicPlayer::PlayPause(Cursor& at) {
  console_.ToneOff();
  std::int16_t n = ReadNumber(at);
  if (n < 1 || n > 64) n = note_length_;
  const std::int32_t f = ReadDots(at, 1000);
  Wait(static_cast<std::int64_t>(240 / n) * (f / tempo_));
}

}  // namespace mivo
