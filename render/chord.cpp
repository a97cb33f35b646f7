// quenlo-render chord: up to eight tones of the generator's shapes at once,
// as the loudspeaker test plays its chords.

#include "generator/tone.h"
#include "render/tonekit.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace renderkit {

namespace {

Job PlanChord(const CommandLine &c, const RenderIo &io)
{
    FILE *out = io.out;
    const Timbre t = ReadTimbre(c);
    // The comma separates the tones, so a decimal fraction needs the point: 440,5 means the two
    // tones 440 and 5.
    const std::vector<std::string> parts = Split(c.plain[0], ',');
    if (parts.size() > 8)
        Bad("Höchstens acht Frequenzen", "at most eight frequencies");
    // Places beyond the given tones stay 0. The count was checked above because the array holds
    // eight.
    std::array<long double, 8> f{};
    for (size_t k = 0; k < parts.size(); ++k) {
        f[k] = WindowDecimal(parts[k], "chord");
        if (f[k] < 1 || f[k] > 25000)
            Bad("Frequenz " + parts[k] + " außerhalb von 1..25000", "frequency " + parts[k] + " out of range 1..25000");
    }
    const Hundredths length = GeneratorLength(c);
    // The callback takes copies of the timbre and the frequencies, so it does not refer to this
    // function's locals.
    return RenderedOnceJob(c, out, t, "test.wav", length, 100, [t, f](int32_t frames, int16_t *to) {
        RenderChordSamples(t.shape(), t.weights, f, frames, to);
    });
}

} // namespace

constinit const Command kChordCommand{"chord",    "HZ[,HZ...]", "HZ[,HZ...]", {"--shape", "--weights", "--length", "-o", "--play", "--amplitude"},
                            PlanChord};

} // namespace renderkit
