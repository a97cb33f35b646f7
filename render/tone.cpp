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
    return RenderedOnceJob(c, out, t, ToneFileName(*t.choice, f), length, 50, [t, f](int32_t frames, int16_t *to) {
        RenderScaledSamples(t.shape(), t.weights, f, frames, to);
    });
}

} // namespace

constinit const Command kToneCommand{
    "tone", "", "", {"--shape", "--weights", "--frequency|--position", "--length", "-o", "--play", "--amplitude"},
    PlanTone};

} // namespace renderkit
