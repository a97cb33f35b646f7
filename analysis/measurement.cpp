#include "analysis/measurement.h"

#include "analysis/deconvolution.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

namespace analysis {

namespace {

using Complex = std::complex<double>;

// How far a harmonic must stand above the noise to be reported: 10 dB,
// where the noise moves its level by less than 3 dB.
constexpr double kOverNoise = 10.0;

// n samples of the circular response from `start` (taken modulo its length),
// faded in over the first `rise` samples and out over the last tenth with
// halves of a Hann window, so that the cuts do not spread what lies there
// (a harmonic's neighbours, what a recording's offset leaves at the lowest
// frequencies) over the spectrum.
std::vector<double> Piece(const double *response, int64_t n, int64_t start, int64_t length, int64_t rise = 0)
{
    std::vector<double> piece(size_t(std::max<int64_t>(length, 0)));
    const int64_t from = ((start % n) + n) % n;
    for (int64_t i = 0; i < length; ++i)
        piece[size_t(i)] = response[(from + i) % n];
    for (int64_t i = 0; i < rise && i < length; ++i)
        piece[size_t(i)] *= 0.5 - 0.5 * std::cos(M_PI * (double(i) + 0.5) / double(rise));
    const int64_t fade = std::max<int64_t>(length / 10, 1);
    for (int64_t i = 0; i < fade && i < length; ++i)
        piece[size_t(length - 1 - i)] *= 0.5 - 0.5 * std::cos(M_PI * (double(i) + 0.5) / double(fade));
    return piece;
}

// A piece's spectrum as the system's: scaled, and turned so that time 0 is
// the piece's reference (the peak it was cut around), not its first sample.
struct PieceSpectrum {
    Spectrum spectrum;
    double scale = 1;
    double offsetSamples = 0; // the piece's first sample minus its reference
    int32_t rate = 48000;

    Complex at(size_t k) const
    {
        const double f = double(k) * spectrum.binHz;
        const double turn = -2 * M_PI * f * offsetSamples / double(rate);
        return spectrum.bins[k] * scale * Complex(std::cos(turn), std::sin(turn));
    }
};

PieceSpectrum SpectrumOf(const std::vector<double> &piece, int64_t minLength, double scale, double offset, int32_t rate)
{
    PieceSpectrum p;
    p.spectrum = Transform(piece.data(), int64_t(piece.size()), std::max<int64_t>(minLength, 2 * int64_t(piece.size())), rate);
    p.scale = scale;
    p.offsetSamples = offset;
    p.rate = rate;
    return p;
}

struct Value {
    Complex mean;
    double power = 0;
};

// The spectrum at ascending frequencies: between its two nearest bins, or,
// smoothed over 1/smoothing of an octave around each, the mean power (and
// the mean complex value, for the phase) of the bins in that band.
std::vector<Value> Evaluate(const PieceSpectrum &p, const std::vector<double> &frequencies, int smoothing)
{
    std::vector<Value> values(frequencies.size());
    const auto last = int64_t(p.spectrum.bins.size()) - 1;
    int64_t lo = 0, hi = -1; // the bins summed: [lo, hi]
    Complex sum;
    double power = 0;
    for (size_t i = 0; i < frequencies.size(); ++i) {
        const double f = frequencies[i];
        if (smoothing > 0) {
            const double half = std::pow(2.0, 0.5 / smoothing);
            const auto a = std::clamp<int64_t>(int64_t(std::ceil(f / half / p.spectrum.binHz)), 0, last);
            const auto b = std::clamp<int64_t>(int64_t(std::floor(f * half / p.spectrum.binHz)), 0, last);
            if (b - a >= 1) {
                if (a > hi) { // no overlap with the last band: start afresh
                    lo = a;
                    hi = a - 1;
                    sum = 0;
                    power = 0;
                }
                for (; hi < b; ++hi) {
                    const Complex v = p.at(size_t(hi + 1));
                    sum += v;
                    power += std::norm(v);
                }
                for (; lo < a; ++lo) {
                    const Complex v = p.at(size_t(lo));
                    sum -= v;
                    power -= std::norm(v);
                }
                const double count = double(hi - lo + 1);
                values[i] = {sum / count, std::max(power / count, 0.0)};
                continue;
            }
        }
        const double x = f / p.spectrum.binHz;
        const auto k = std::clamp<int64_t>(int64_t(std::floor(x)), 0, last - 1);
        const double t = x - double(k);
        const Complex v = (1 - t) * p.at(size_t(k)) + t * p.at(size_t(k + 1));
        values[i] = {v, std::norm(v)};
    }
    return values;
}

double Db(double power) { return power > 0 ? 10 * std::log10(power) : -400.0; }

} // namespace

std::vector<double> Grid(double f1, double f2)
{
    std::vector<double> grid;
    for (int i = 0;; ++i) {
        const double f = f1 * std::pow(2.0, i / 48.0);
        if (f > f2 * (1 + 1e-12))
            break;
        grid.push_back(f);
    }
    return grid;
}

std::vector<Samples::Level> Levels(Samples &recording)
{
    std::vector<Samples::Level> levels;
    for (int c = 0; c < recording.channels(); ++c)
        levels.push_back(recording.readChannel(c, nullptr));
    return levels;
}

std::vector<ChannelResult> Analyse(Samples &recording, Samples &sweep, const SweepInfo &sweepInfo,
                                   const AnalysisSettings &settings)
{
    const int64_t frames = recording.frames();
    if (sweepInfo.f1 <= 0 || sweepInfo.f2 <= sweepInfo.f1 || sweepInfo.frames < 2 || frames < sweepInfo.frames || recording.rate() != sweepInfo.rate)
        throw std::invalid_argument("no measurement of that");
    const int32_t rate = sweepInfo.rate;
    Deconvolver deconvolver(frames, sweepInfo.frames, {sweepInfo.f1, sweepInfo.f2, rate});
    const int64_t n = deconvolver.length();
    double *r = deconvolver.buffer();
    sweep.readChannel(0, r, sweepInfo.frames);
    deconvolver.takeSweep();
    const double scale = deconvolver.spectrumScale();

    // The sweep's time constant, in samples: harmonic k lies L·ln k early.
    const double L = double(sweepInfo.frames) / std::log(sweepInfo.f2 / sweepInfo.f1);
    const auto w = std::max<int64_t>(16, int64_t(0.9 * L * std::log(1.25)));
    const int64_t preHarmonic = w / 8;
    const auto preFull = std::max<int64_t>(1, int64_t(0.5 * L * std::log(2.0)));
    const std::vector<double> grid = Grid(sweepInfo.f1, sweepInfo.f2);
    // Fine enough bins that the grid's neighbours at F1 fall apart.
    const auto fine = int64_t(std::min(double(n), 2.0 * rate / (sweepInfo.f1 * (std::pow(2.0, 1.0 / 48) - 1))));

    std::vector<ChannelResult> results;
    for (int channel = 0; channel < recording.channels(); ++channel) {
        ChannelResult result;
        const Samples::Level level = recording.readChannel(channel, r);
        result.peakDbfs = level.peak > 0 ? 20 * std::log10(level.peak) : -400.0;
        result.clipped = level.clipped;
        deconvolver.deconvolve();

        // The linear response lies at positive times before the harmonics.
        const int64_t linearEnd = n - sweepInfo.frames;
        const Peak peak = FindPeak(r, n, linearEnd);
        const double latency = peak.position;
        result.latencySamples = latency;
        result.inverted = peak.inverted;
        const auto at = int64_t(std::floor(latency));

        // The noise, halfway between the second harmonic and the peak.
        const double quiet = latency - 0.5 * L * std::log(2.0);
        const auto noiseStart = int64_t(std::floor(quiet)) - w / 2;
        double noisePower = 0;
        for (int64_t i = 0; i < w; ++i) {
            const double v = r[(((noiseStart + i) % n) + n) % n];
            noisePower += v * v;
        }
        const double noiseRms = std::sqrt(noisePower / double(w));
        result.snrDb = noiseRms > 0 ? 20 * std::log10(std::fabs(peak.value) / noiseRms) : 400.0;

        // The impulse response from time 0 to the end of the recording's
        // tail after the sweep, at least a second, short of the harmonics.
        const int64_t irEnd =
            std::min(linearEnd, std::max({frames - sweepInfo.frames, int64_t(rate), at + int64_t(rate) / 2}));
        result.impulse.assign(r, r + std::max<int64_t>(irEnd, 1));
        result.spectrumScale = scale;

        // The pieces, cut before the response is overwritten.
        int64_t linearStart = at - preFull, linearStop = irEnd;
        if (settings.windowMs > 0) {
            const double gate = settings.windowMs * rate / 1000;
            linearStart = at - std::min(preFull, int64_t(gate / 4));
            linearStop = std::min(irEnd, int64_t(std::ceil(latency + gate)));
        }
        const std::vector<double> linear = Piece(r, n, linearStart, linearStop - linearStart);
        // The fundamental as long after its peak as the harmonics, but from
        // further before it: the band's edge at F1 rings on both sides of
        // the peak, and only noise lies before it.
        const auto preFundamental = std::max(preHarmonic, int64_t(0.2 * L));
        const std::vector<double> fundamental =
            Piece(r, n, at - preFundamental, w - preHarmonic + preFundamental, preFundamental / 2);
        const std::vector<double> noise = Piece(r, n, noiseStart, w, preHarmonic);
        std::vector<std::vector<double>> harmonics;
        std::vector<double> harmonicStart;
        for (int k = 2; k <= 5; ++k) {
            const double position = latency - L * std::log(double(k));
            harmonicStart.push_back(std::floor(position) - double(preHarmonic) - position);
            harmonics.push_back(Piece(r, n, int64_t(std::floor(position)) - preHarmonic, w, preHarmonic));
        }

        // The linear response: level and phase, the latency taken out.
        const PieceSpectrum linearSpectrum =
            SpectrumOf(linear, fine, scale, double(linearStart) - latency, rate);
        const std::vector<Value> response = Evaluate(linearSpectrum, grid, settings.smoothing);
        for (size_t i = 0; i < grid.size(); ++i)
            result.response.push_back({grid[i], Db(response[i].power), std::arg(response[i].mean) * 180 / M_PI});

        // The harmonics over the fundamental, each from windows of one length.
        const PieceSpectrum fundamentalSpectrum =
            SpectrumOf(fundamental, 0, scale, double(at - preFundamental) - latency, rate);
        const PieceSpectrum noiseSpectrum = SpectrumOf(noise, 0, scale, 0, rate);
        const std::vector<Value> base = Evaluate(fundamentalSpectrum, grid, settings.smoothing);
        result.distortion.resize(grid.size());
        std::vector<double> sumPower(grid.size(), 0.0);
        std::vector<bool> any(grid.size(), false);
        const double fade = double(std::max<int64_t>(sweepInfo.fadeFrames, 0));
        const double unfadedLow = sweepInfo.f1 * std::exp(fade / L), unfadedHigh = sweepInfo.f2 * std::exp(-fade / L);
        for (int k = 2; k <= 5; ++k) {
            std::vector<double> at_k; // for every grid point, though the faded ones stay empty
            for (double f : grid)
                if (k * f <= sweepInfo.f2 * (1 + 1e-12) && k * f < rate / 2.0)
                    at_k.push_back(k * f);
            if (at_k.empty())
                continue;
            const PieceSpectrum h = SpectrumOf(harmonics[size_t(k - 2)], 0, scale, harmonicStart[size_t(k - 2)], rate);
            const std::vector<Value> harmonic = Evaluate(h, at_k, settings.smoothing);
            const std::vector<Value> floor =
                Evaluate(noiseSpectrum, at_k, settings.smoothing > 0 ? std::min(settings.smoothing, 6) : 6);
            for (size_t i = 0; i < at_k.size(); ++i) {
                if (!(harmonic[i].power > kOverNoise * floor[i].power) || !(base[i].power > 0) || grid[i] < unfadedLow
                    || at_k[i] > unfadedHigh)
                    continue;
                result.distortion[i].harmonicDb[k - 2] = Db(harmonic[i].power / base[i].power);
                sumPower[i] += harmonic[i].power;
                any[i] = true;
            }
        }
        for (size_t i = 0; i < grid.size(); ++i) {
            result.distortion[i].frequency = grid[i];
            if (any[i])
                result.distortion[i].thdPercent = 100 * std::sqrt(sumPower[i] / base[i].power);
        }
        results.push_back(std::move(result));
    }
    return results;
}

double LargestDeparture(const std::vector<float> &recording, const std::vector<float> &sweep, const SweepInfo &sweepInfo,
                        const ChannelResult &result)
{
    const int64_t n = GoodLength(int64_t(recording.size() + sweep.size()));
    const std::vector<double> x(sweep.begin(), sweep.end()), y(recording.begin(), recording.end()),
        h(result.impulse.begin(), result.impulse.end());
    const Spectrum X = Transform(x.data(), int64_t(x.size()), n, sweepInfo.rate);
    const Spectrum Y = Transform(y.data(), int64_t(y.size()), n, sweepInfo.rate);
    const Spectrum H = Transform(h.data(), int64_t(h.size()), n, sweepInfo.rate);
    // The residual in the band, the band's edges weighted down as the
    // deconvolution weights them.
    std::vector<double> residual;
    {
        std::vector<std::complex<double>> r(X.bins.size());
        double strongest = 0;
        for (const auto &v : X.bins)
            strongest = std::max(strongest, std::norm(v));
        for (size_t k = 0; k < r.size(); ++k) {
            const double f = double(k) * X.binHz;
            const double inBand = f >= sweepInfo.f1 * std::pow(2.0, 1.0 / 3) && f <= sweepInfo.f2 / std::pow(2.0, 1.0 / 3) ? 1.0 : 0.0;
            const double power = std::norm(X.bins[k]);
            const double weight = inBand * power / (power + 1e-10 * strongest);
            r[k] = weight * (Y.bins[k] - H.bins[k] * result.spectrumScale * X.bins[k]);
        }
        residual = Inverse(r, n);
    }
    // Blocks over the time the sweep sounded within its band, its fades
    // and edges left out, each its residual over the recording there.
    const auto block = int64_t(sweepInfo.rate) / 50;
    const double L = double(sweepInfo.frames) / std::log(sweepInfo.f2 / sweepInfo.f1);
    const double edge = L * std::log(std::pow(2.0, 1.0 / 3)) + double(sweepInfo.fadeFrames);
    const auto first = int64_t(std::max(0.0, result.latencySamples) + edge);
    const int64_t last = std::min<int64_t>(int64_t(recording.size()), int64_t(result.latencySamples + double(sweepInfo.frames) - edge));
    std::vector<double> residualEnergy, signalEnergy;
    for (int64_t b = first; b + block <= last; b += block) {
        double e = 0, signal = 0;
        for (int64_t i = b; i < b + block; ++i) {
            e += residual[size_t(i)] * residual[size_t(i)];
            signal += double(recording[size_t(i)]) * double(recording[size_t(i)]);
        }
        residualEnergy.push_back(e);
        signalEnergy.push_back(signal);
    }
    // Against the recording there and in the blocks beside it: a block that
    // lost its sound compares with what should have been in it.
    double worst = -400;
    for (size_t k = 0; k < residualEnergy.size(); ++k) {
        const double around = std::max({signalEnergy[k], k > 0 ? signalEnergy[k - 1] : 0.0,
                                        k + 1 < signalEnergy.size() ? signalEnergy[k + 1] : 0.0});
        if (around > 0)
            worst = std::max(worst, 10 * std::log10(std::max(residualEnergy[k], 1e-300) / around));
    }
    return worst;
}

} // namespace analysis
