// quenlo-render grid: a tone of the pitch-grid window ("Tonhöhe bestimmen"),
// a pure sine with its fades, of any length the WAV format holds.

#include "pitchgrid/gridtone.h"
#include "render/tonekit.h"

#include <algorithm>

namespace renderkit {

namespace {

const Quantity kLength{"--length", "Länge", "length"}, kVolume{"--volume", "Lautstärke", "volume"};

Job PlanGrid(const CommandLine &c, const RenderIo &io)
{
    FILE *out = io.out;
    // The length field's milliseconds, divided as the window divides them.
    const Milliseconds ms = Milliseconds(WholeOption(c, kLength, 0, int64_t(kMaxHundredths) * 10 + 9, 1000));
    // Any number the window's field takes plays there; 0 and below are silent.
    const long double f = WindowDecimal(c.plain[0], "grid");
    if (f > 22001)
        Bad("Frequenz zu hoch: " + c.plain[0] + " (höchstens 22001 Hz)",
            "frequency too high: " + c.plain[0] + " (at most 22001 Hz)");
    std::array<double, 8> voices;
    voices.fill(static_cast<double>(f));
    const Hundredths length = static_cast<Hundredths>(ms / 10);
    std::string name = c.plain[0];
    std::replace(name.begin(), name.end(), ',', '.');
    const int volume = int(WholeOption(c, kVolume, 0, 100, 50));
    Job job = WaveJob(c, out, "raster" + name + "hz.wav", length, volume, nullptr);
    // The grid's frames come as stereo pieces of their own.
    job.files[0].frames.render = [voices, length](int, int64_t first, int32_t count, char *block) {
        const WaveImage piece = RenderGridPiece(length, voices, int32_t(first), count);
        std::copy_n(piece.data() + kHeaderSize, size_t(count) * 4, block);
    };
    return job;
}

} // namespace

constinit const Command kGridCommand{"grid", "HZ", "HZ", {"--length", "-o", "--play", "--volume"}, PlanGrid, {}, "MILLISEKUNDEN",
                           "MILLISECONDS"};

} // namespace renderkit
