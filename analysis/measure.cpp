#include "analysis/measure.h"

#include "testsignal/testsignal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace analysis {

namespace {

// Recorded on after the sweep's silence, for the latency of the way there and back.
constexpr int kMarginMs = 500;
// Silence played before the sweep: a server that starts a stream with a
// glitch (PipeWire, now and then, as its graph starts) starts it in silence.
constexpr int kPreRollMs = 500;
// How much of the pre-roll is kept: the playback's start is known to the
// recording's fragments only, and the sweep's start must not be cut off.
constexpr int kKeptMs = 100;
// An impulse that stands less than this over the noise was not found.
constexpr double kFoundDb = 20;
// A stretch of the recording that departs from the prediction by more than
// this (its residual over its level) is a dropout.
constexpr double kDepartureDb = -15;

// A number as a decimal the test signals take (at most nine places).
testsignal::Decimal DecimalOf(double v)
{
    const auto units = int64_t(std::llround(v * 1e6));
    return testsignal::Decimal{units, 6};
}

// Whether the recording falls silent, sample for sample, while the sweep
// sounds in it: a hole the server filled with zeros. No microphone, and no
// way through a server that kept up, records 64 zeros in a row of a sweep.
bool FallsSilent(const std::vector<float> &recording, int64_t from, int64_t to)
{
    constexpr int kRun = 64;
    int run = 0;
    for (int64_t i = std::max<int64_t>(from, 0); i < std::min<int64_t>(to, int64_t(recording.size())); ++i) {
        run = recording[size_t(i)] == 0.0f ? run + 1 : 0;
        if (run >= kRun)
            return true;
    }
    return false;
}

MeasureOutcome Refused(std::string german, std::string english)
{
    MeasureOutcome o;
    o.german = std::move(german);
    o.english = std::move(english);
    return o;
}

} // namespace

MeasureOutcome Measure(MeasuringDevice &device, const MeasureSettings &settings, const std::atomic<bool> *stop)
{
    testsignal::SignalSettings s;
    s.kind = testsignal::Kind::ExpSweep;
    s.bits = 32;
    s.channels = 1;
    s.rate = settings.rate;
    s.f1 = DecimalOf(settings.f1);
    s.f2 = DecimalOf(settings.f2);
    s.seconds = DecimalOf(settings.seconds);
    s.level = DecimalOf(settings.levelDb);
    const double fadeMs = settings.seconds < 0.2 ? settings.seconds * 250 : 50;
    s.fadeMs = DecimalOf(fadeMs);

    MeasureOutcome outcome;
    testsignal::Renderer renderer(s);
    const int64_t sweepFrames = renderer.frames();
    MeasureRequest request;
    request.sink = settings.sink;
    request.source = settings.source;
    request.rate = s.rate;
    const int64_t preRoll = int64_t(s.rate) * kPreRollMs / 1000, kept = int64_t(s.rate) * kKeptMs / 1000;
    request.play.assign(size_t(preRoll + sweepFrames + s.rate), 0.0f);
    for (int64_t first = 0; first < sweepFrames; first += 65536) {
        const auto count = int32_t(std::min<int64_t>(65536, sweepFrames - first));
        renderer.render(first, count, reinterpret_cast<char *>(request.play.data() + preRoll + first));
    }
    request.tailFrames = int64_t(s.rate) * kMarginMs / 1000;
    outcome.sweep.assign(request.play.begin() + preRoll, request.play.begin() + preRoll + sweepFrames);

    MeasureResult measured = device.playAndRecord(request, stop);
    if (!measured.ok)
        return Refused(measured.german, measured.english);
    // From a little before the sweep was played: the latency counts from there.
    const int64_t cut = std::clamp<int64_t>(measured.playbackStart + preRoll - kept, 0, int64_t(measured.recorded.size()));
    outcome.recorded.assign(measured.recorded.begin() + cut, measured.recorded.end());
    MemorySamples recording(outcome.recorded, s.rate), played(outcome.sweep, s.rate);
    const Samples::Level level = recording.readChannel(0, nullptr);
    if (level.clipped)
        return Refused("Die Aufnahme ist übersteuert; den Pegel senken oder den Eingang leiser stellen",
                       "the recording clipped; lower the level or turn the input down");
    const double peakDb = level.peak > 0 ? 20 * std::log10(level.peak) : -400.0;
    char peak[32];
    std::snprintf(peak, sizeof peak, "%.1f", peakDb);
    std::string german = peak;
    std::replace(german.begin(), german.end(), '.', ',');
    const MeasureOutcome silent =
        Refused("Der Sweep kam nicht an (Aufnahme bis " + german
                    + " dBFS); Ausgang, Eingang und Lautstärke prüfen",
                "the sweep did not arrive (recording up to " + std::string(peak)
                    + " dBFS); check the output, the input and the volume");
    if (int64_t(outcome.recorded.size()) < sweepFrames || peakDb < -100)
        return silent;

    outcome.sweepInfo.f1 = s.f1.approx();
    outcome.sweepInfo.f2 = s.f2.approx();
    outcome.sweepInfo.frames = sweepFrames;
    outcome.sweepInfo.rate = s.rate;
    outcome.sweepInfo.fadeFrames = int64_t(std::llround(fadeMs * s.rate / 1000));
    outcome.fadeMs = fadeMs;
    outcome.results = Analyse(recording, played, outcome.sweepInfo, {});
    if (outcome.results[0].snrDb < kFoundDb)
        return silent;
    // A dropout of the server (samples lost or doubled) makes a wrong
    // response that looks like one: refused.
    const double departure = LargestDeparture(outcome.recorded, outcome.sweep, outcome.sweepInfo, outcome.results[0]);
    const auto start = int64_t(outcome.results[0].latencySamples);
    if (departure > kDepartureDb || FallsSilent(outcome.recorded, start + outcome.sweepInfo.fadeFrames,
                                                start + sweepFrames - outcome.sweepInfo.fadeFrames))
        return Refused("Die Aufnahme hat einen Aussetzer (der Tonserver setzte aus); bitte noch einmal messen",
                       "the recording has a dropout (the sound server faltered); please measure again");
    // Time 0 where the sweep was played.
    ChannelResult &r = outcome.results[0];
    if (r.latencySamples >= double(kept) && int64_t(r.impulse.size()) > kept) {
        r.latencySamples -= double(kept);
        r.impulse.erase(r.impulse.begin(), r.impulse.begin() + kept);
    }
    outcome.ok = true;
    return outcome;
}

} // namespace analysis
