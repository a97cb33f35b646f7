#include "hearingtest/stimulus.h"

#include "testsignal/testsignal.h"

#include <string>

namespace hearing {

std::vector<float> StimulusFrames(const Presentation &p, int ceilingDb, int32_t rate)
{
    if (p.levelDb > ceilingDb || p.levelDb > kHighestCeilingDb)
        throw std::logic_error("a hearing-test tone above the ceiling");
    const int64_t pulseFrames = int64_t(rate) * kPulseMs / 1000;
    const int64_t spanFrames = int64_t(rate) * kToneSpanMs / 1000;
    std::vector<float> frames(size_t(spanFrames) * 2, 0.0f);
    if (p.silent)
        return frames;
    testsignal::Spec spec;
    spec.kind = testsignal::Kind::Sine;
    spec.frequency = testsignal::Decimal{p.frequency, 0};
    spec.level = testsignal::Decimal{p.levelDb, 0};
    spec.seconds = testsignal::Decimal{kPulseMs, 3};
    spec.fadeMs = testsignal::Decimal{kRampMs, 0};
    spec.rate = rate;
    spec.bits = 32;
    spec.channels = 1;
    testsignal::Renderer pulse(spec);
    std::vector<float> one(static_cast<size_t>(pulseFrames));
    pulse.render(0, int32_t(pulseFrames), reinterpret_cast<char *>(one.data()));
    const size_t channel = p.ear == Ear::Left ? 0 : 1;
    for (int k = 0; k < kPulses; ++k) {
        const int64_t start = int64_t(rate) * (k * (kPulseMs + kPauseMs)) / 1000;
        for (int64_t i = 0; i < pulseFrames; ++i)
            frames[size_t(2 * (start + i)) + channel] = one[size_t(i)];
    }
    return frames;
}

} // namespace hearing
