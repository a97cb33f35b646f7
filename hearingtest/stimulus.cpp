/*
 * Renders a mono sine through the test-signal renderer and copies it into an interleaved stereo
 * buffer that starts out as zeros, left at even and right at odd indexes. A presentation repeats
 * one rendered pulse on one ear, while the calibration tone runs through on one ear or both. A
 * level over the ceiling throws for a presentation; for calibration it is lowered instead.
 */
#include "hearingtest/stimulus.h"

#include "testsignal/testsignal.h"

#include <algorithm>
#include <string>

namespace hearing {

std::vector<float> StimulusFrames(const Presentation &p, int ceilingDb, int32_t rate)
{
    // Comes before the silent case, so a catch trial with too high a level throws too. The second
    // test holds even if the caller passes a ceiling above kHighestCeilingDb.
    if (p.levelDb > ceilingDb || p.levelDb > kHighestCeilingDb)
        throw std::logic_error("a hearing-test tone above the ceiling");
    const int64_t pulseFrames = int64_t(rate) * kPulseMs / 1000;
    const int64_t spanFrames = int64_t(rate) * kToneSpanMs / 1000;
    std::vector<float> frames(size_t(spanFrames) * 2, 0.0f);
    if (p.silent)
        return frames;
    testsignal::SignalSettings settings;
    settings.kind = testsignal::Kind::Sine;
    settings.frequency = testsignal::Decimal{p.frequency, 0};
    settings.level = testsignal::Decimal{p.levelDb, 0};
    settings.seconds = testsignal::Decimal{kPulseMs, 3};
    settings.fadeMs = testsignal::Decimal{kRampMs, 0};
    settings.rate = rate;
    settings.bits = 32;
    settings.channels = 1;
    testsignal::Renderer pulse(settings);
    std::vector<float> one(static_cast<size_t>(pulseFrames));
    // The renderer writes bytes; 32 bits on one channel make four per frame, just the size of the
    // float buffer.
    pulse.render(0, int32_t(pulseFrames), reinterpret_cast<char *>(one.data()));
    const size_t channel = p.ear == Ear::Left ? 0 : 1;
    for (int k = 0; k < kPulses; ++k) {
        // Each start is computed from zero, so rounding does not add up over the pulses.
        // kToneSpanMs must cover all pulses and the pauses between them, or the writes below leave
        // the buffer.
        const int64_t start = int64_t(rate) * (k * (kPulseMs + kPauseMs)) / 1000;
        for (int64_t i = 0; i < pulseFrames; ++i)
            frames[size_t(2 * (start + i)) + channel] = one[size_t(i)];
    }
    return frames;
}

std::vector<float> CalibrationFrames(int ceilingDb, std::optional<Ear> ear, int seconds, bool fades, int32_t rate)
{
    testsignal::SignalSettings settings;
    settings.kind = testsignal::Kind::Sine;
    settings.frequency = testsignal::Decimal{kCalibrationHz, 0};
    // The lowest of the three wins: a ceiling of -10 leaves the tone at -30, one of -45 brings it
    // down to -45.
    settings.level = testsignal::Decimal{std::min({kCalibrationDb, ceilingDb, kHighestCeilingDb}), 0};
    settings.seconds = testsignal::Decimal{seconds, 0};
    settings.fadeMs = testsignal::Decimal{fades ? kRampMs : 0, 0};
    settings.rate = rate;
    settings.bits = 32;
    settings.channels = 1;
    testsignal::Renderer tone(settings);
    std::vector<float> mono(size_t(tone.frames()));
    tone.render(0, int32_t(mono.size()), reinterpret_cast<char *>(mono.data()));
    std::vector<float> frames(mono.size() * 2, 0.0f);
    for (size_t i = 0; i < mono.size(); ++i) {
        if (!ear || *ear == Ear::Left)
            frames[2 * i] = mono[i];
        if (!ear || *ear == Ear::Right)
            frames[2 * i + 1] = mono[i];
    }
    return frames;
}

} // namespace hearing
