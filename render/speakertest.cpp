// quenlo-render speakertest: the start window's loudspeaker test, its six
// chords of the "Orgel" shape in one file, at full volume.

#include "generator/tone.h"
#include "render/tonekit.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace renderkit {

namespace {

Job PlanSpeakerTest(const CommandLine &c, const RenderIo &io)
{
    FILE *out = io.out;
    const Weights w = PresetWeights(kOrgel.percentages);
    Hundredths total = 0;
    for (const TestChord &chord : kLoudspeakerChords)
        total += chord.hundredths;
    // A chord's frame i depends on i and its voices alone: a chord that
    // repeats the voices of the one before it, shorter, is its beginning.
    struct Current {
        int chord = -1;
        int32_t frames = 0;
        std::vector<int16_t> samples;
    };
    auto current = std::make_shared<Current>();
    return WaveJob(c, out, "lautsprechertest.wav", total, 100, [w, current](int64_t first, int32_t n, int16_t *to) {
        int64_t start = 0;
        for (size_t k = 0; k < kLoudspeakerChords.size() && n > 0; ++k) {
            const TestChord &chord = kLoudspeakerChords[k];
            const int32_t frames = SizesFor(chord.hundredths).frames;
            if (first >= start + frames) {
                start += frames;
                continue;
            }
            const bool sameBeginning = current->chord >= 0
                                       && kLoudspeakerChords[size_t(current->chord)].voices == chord.voices
                                       && current->frames >= frames;
            if (current->chord != int(k) && !sameBeginning) {
                current->samples.resize(size_t(frames));
                RenderChordSamples(Shape::Overtone, w, chord.voices, frames, current->samples.data());
                current->frames = frames;
            }
            current->chord = int(k);
            const auto at = int32_t(first - start);
            const int32_t part = std::min(n, frames - at);
            std::copy_n(current->samples.data() + at, part, to);
            to += part;
            first += part;
            n -= part;
            start += frames;
        }
    });
}

} // namespace

constinit const Command kSpeakerTestCommand{"speakertest", "", "", {"-o", "--play"}, PlanSpeakerTest};

} // namespace renderkit
