// quenlo-render tone: one tone of the generator window, the file its
// "Als WAV-Datei speichern" writes.

#include "generator/tone.h"
#include "render/tonekit.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace renderkit {

namespace {

Job PlanTone(const CommandLine &c, const RenderIo &io)
{
    FILE *out = io.out;
    const Timbre t = ReadTimbre(c);
    const long double f = ToneFrequency(c);
    const Hundredths length = GeneratorLength(c);
    // At most ten seconds: the tone is rendered once, as the window renders it.
    const int32_t frames = SizesFor(length).frames;
    auto samples = std::make_shared<std::vector<int16_t>>();
    auto render = [t, f, frames, samples] {
        samples->resize(size_t(frames));
        RenderScaledSamples(t.shape(), t.weights, f, frames, samples->data());
    };
    if (t.negative)
        CheckSamples(t, render);
    const int volume = int(WholeOption(c, kAmplitude, 0, 100, 50));
    return WaveJob(c, out, ToneFileName(*t.choice, f), length, volume,
                   [samples, render, frames](int64_t first, int32_t count, int16_t *to) {
                       if (int32_t(samples->size()) != frames)
                           render();
                       std::copy_n(samples->data() + first, count, to);
                   });
}

} // namespace

constinit const Command kToneCommand{
    "tone", "", "", {"--shape", "--weights", "--frequency|--position", "--length", "-o", "--play", "--amplitude"},
    PlanTone};

} // namespace renderkit
