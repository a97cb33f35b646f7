#pragma once
// Test signals for engineers: sines, sweeps, noise, polarity pulses and a
// channel check, at any rate from 8 to 192 kHz, as 16- or 24-bit integers or
// 32-bit floats.
//
// Integer samples are the nearest integer (halves to even) of
// A · (2^(bits-1) - 1) · s(n) · g(n) [+ dither], float samples the nearest
// float of A · s(n) · g(n), where A = 10^(level/20), s the ideal signal and g
// the fade, all exact reals: every sample is the correctly rounded value. A
// double-precision path decides all samples that lie further from a rounding
// tie than its proven error bound; the rest are decided at 256 bits and
// more, and exactly where the value is an exact tie.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsignal {

// A decimal number exactly: units / 10^places.
struct Decimal {
    int64_t units = 0;
    int places = 0;
    double approx() const;
    friend bool operator==(const Decimal &, const Decimal &) = default;
};
// "-3", "1000.5", "0,25": up to 9 decimal places and 18 digits; nothing else.
std::optional<Decimal> ParseDecimal(const std::string &text);

enum class Kind { Sine, ExpSweep, LinearSweep, WhiteNoise, PinkNoise, Polarity, Channels };

// The default levels in dBFS: a signal's peak, and noise's RMS (-20 dBFS, the
// usual calibration level, where pink noise stays clear of full scale).
inline constexpr int kDefaultLevelDb = -3;
inline constexpr int kDefaultNoiseLevelDb = -20;
inline int DefaultLevelDb(Kind kind)
{
    return kind == Kind::WhiteNoise || kind == Kind::PinkNoise ? kDefaultNoiseLevelDb : kDefaultLevelDb;
}

struct SignalSettings {
    Kind kind = Kind::Sine;
    Decimal frequency{1000, 0}; // sine
    Decimal phase{0, 0};        // sine, degrees
    Decimal f1{20, 0}, f2{20000, 0};
    Decimal seconds{1, 0};
    int32_t rate = 48000;
    int bits = 24; // 16, 24 (integers) or 32 (float)
    int channels = 2;
    Decimal level{kDefaultLevelDb, 0}; // dBFS: the peak, for noise the RMS
    Decimal fadeMs{0, 0};
    bool dither = false; // TPDF, integers only
    uint64_t seed = 1;
    // Pink noise limited to a band (both above 0: 4th-order Butterworth
    // high- and low-pass at the edges), its RMS there the level exactly:
    // measured over the frames outside the fades.
    Decimal bandLow{0, 0}, bandHigh{0, 0};
};

// round(seconds · rate), halves to even.
int64_t FrameCount(const SignalSettings &settings);
int BytesPerSample(const SignalSettings &settings);

class Renderer {
public:
    explicit Renderer(const SignalSettings &settings);
    ~Renderer();
    Renderer(const Renderer &) = delete;
    Renderer &operator=(const Renderer &) = delete;

    // Frames [first, first + count) as little-endian samples, channels
    // interleaved. Noise must be asked for in order from frame 0; the others
    // in any order.
    void render(int64_t first, int32_t count, char *out);
    int64_t frames() const;
    // Noise in two steps, so that they may run on two threads: its values
    // before rounding (frames in order from 0), then those values as
    // samples (any thread, any time). render() does both.
    void renderNoiseValues(int64_t first, int32_t count, double *values);
    void encodeNoise(int64_t first, int32_t count, const double *values, char *out) const;
    // How many samples the double path left to the multiprecision one.
    int64_t slowSamples() const;
    // Every sample through the multiprecision path, to check that path itself.
    void decideAllSlowly(bool on);

    struct Impl; // the engine, shared with the functions below

private:
    std::unique_ptr<Impl> d;
};

// Rendering noise that would pass full scale stops with this.
struct NoiseClipped : std::runtime_error {
    NoiseClipped();
};
// A bound on NoisePeak found without rendering (infinity: none known).
double NoisePeakBound(const SignalSettings &settings);
// The largest |A·s(n)·g(n)| of a noise signal over all its frames, in full
// scale units (1 = full scale; more cannot be written), dither left out.
double NoisePeak(const SignalSettings &settings);
// The highest level, in hundredths of a dB, at which noise of that peak
// (NoisePeak) still fits, its dither included.
int64_t NoiseLevelThatFits(const SignalSettings &settings, double peak);

// The inverse filter of an exponential sweep (time-reversed, falling 6 dB
// per octave, scaled so that the sweep as written convolved with it peaks at
// 1), mono float samples, frames [first, first + count).
class InverseFilter {
public:
    explicit InverseFilter(const SignalSettings &sweep);
    ~InverseFilter();
    void render(int64_t first, int32_t count, float *out);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace testsignal
