// quenlo-render sweep: the generator window's stepped sweep, tone after
// tone from a slider position, in one file.

#include "base/errors.h"
#include "generator/frequencyscale.h"
#include "generator/tone.h"
#include "render/tonekit.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace renderkit {

namespace {

// Names for the argument errors: the option as typed, then what it measures in German and in
// English.
const Quantity kStep{"--step", "Schrittweite", "step width"}, kCount{"--count", "Anzahl", "count"};

Job PlanSweep(const CommandLine &c, const RenderIo &io)
{
    FILE *out = io.out;
    // Neither option has a default, so both must be present before their values are read.
    if (!c.has("--step") || !c.has("--count"))
        Bad("sweep braucht --step und --count", "sweep needs --step and --count");
    const Timbre t = ReadTimbre(c);
    const int32_t step = int32_t(Whole(c.value("--step"), kStep, -100, 100));
    const int32_t count = int32_t(Whole(c.value("--count"), kCount, 1, 100000));
    const Hundredths length = GeneratorLength(c);
    // Refused before the positions are worked out. With the default length of 50, a count of 24347
    // makes 1217350 hundredths and fits; 24348 makes 1217400, past the limit of 1217394.
    FitsOneFile(int64_t(count) * length, "--count " + Num(count) + " × --length " + Num(length));
    const int32_t start = StartPosition(c);
    // The play loop steps before every tone; a step that leaves the scale
    // stops the window's sweep with an error, so it is refused here.
    auto positions = std::make_shared<std::vector<int32_t>>();
    positions->reserve(size_t(count));
    int32_t position = start;
    for (int32_t i = 0; i < count; ++i) {
        try {
            // When the step throws, the assignment does not happen: position still holds the last
            // place on the scale, and the message gives its frequency along with the failing tone,
            // counted from 1.
            position = SweepStep(position, step);
        } catch (const AppError &e) {
            Bad("--step " + Num(step) + " ab " + G(double(FrequencyAt(position))) + " Hz: Ton " + Num(i + 1)
                    + " läge außerhalb der Skala 1..25000 Hz (" + e.message() + ")",
                "--step " + Num(step) + " from " + G(double(FrequencyAt(position))) + " Hz: tone " + Num(i + 1)
                    + " would leave the scale of 1..25000 Hz");
        }
        positions->push_back(position);
    }
    // One tone at a time, as the window renders it before playing it.
    const int32_t frames = SizesFor(length).frames;
    // The positions are held by a shared pointer because this lambda is copied into the job and
    // runs after PlanSweep has returned.
    auto renderTone = [t, positions, frames](int32_t k, std::vector<int16_t> &to) {
        to.resize(size_t(frames));
        RenderScaledSamples(t.shape(), t.weights, FrequencyAt((*positions)[size_t(k)]), frames, to.data());
    };
    if (t.negative) { // every tone once, before the first byte
        std::vector<int16_t> scratch;
        for (int32_t k = 0; k < count; ++k)
            CheckSamples(t, [&] { renderTone(k, scratch); });
    }
    const int volume = int(WholeOption(c, kAmplitude, 0, 100, 50));
    struct Current {
        int32_t tone = -1;
        std::vector<int16_t> samples;
    };
    // The one tone kept between blocks. It is shared so that copies of the callback use the same
    // buffer, and it has no lock, which is enough because WaveJob leaves the plan at one worker.
    auto current = std::make_shared<Current>();
    return WaveJob(c, out, "sweep.wav", Hundredths(count) * length, volume,
                   [current, renderTone, frames](int64_t first, int32_t n, int16_t *to) {
                       while (n > 0) {
                           const auto k = int32_t(first / frames);
                           const auto at = int32_t(first % frames);
                           // Blocks arrive in order, so a tone spread over several blocks is
                           // rendered only when its first frame is reached.
                           if (current->tone != k) {
                               renderTone(k, current->samples);
                               current->tone = k;
                           }
                           // A block may cross from one tone into the next. With 22050 frames a
                           // tone, the block of 8192 from frame 16384 takes 5666 frames of tone 0,
                           // then 2526 of tone 1 from its start.
                           const int32_t part = std::min(n, frames - at);
                           std::copy_n(current->samples.data() + at, part, to);
                           to += part;
                           first += part;
                           n -= part;
                       }
                   });
}

} // namespace

constinit const Command kSweepCommand{
    "sweep",
    "",
    "",
    {"--position|--frequency", "--step", "--count", "--shape", "--weights", "--length", "-o", "--play", "--amplitude"},
    PlanSweep,
    {"--position|--frequency", "--step", "--count"}};

} // namespace renderkit
