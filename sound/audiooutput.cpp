/*
 * Keeps the one installed output, hands images to it and scales single samples.
 */
#include "sound/audiooutput.h"

#include "base/playloop.h"
#include "sound/waveimage.h"

#include <utility>

namespace {
AudioOutput *g_output = nullptr;
} // namespace

AudioOutput *InstallAudioOutput(AudioOutput *output) { return std::exchange(g_output, output); }
AudioOutput *TheAudioOutput() { return g_output; }

void PlayWaveImage(const WaveImage &image)
{
    if (AudioOutput *output = TheAudioOutput())
        output->play(image);
    // Reached without an output too, so a skipped sound also counts as ended.
    NoteSoundEnded();
}

int16_t ApplyGain(int16_t sample, uint16_t level)
{
    const int32_t p = int32_t(sample) * int32_t(level);
    // Adding half the divisor before the truncating division rounds to nearest. The largest
    // magnitude, 32768 × 65535 + 32767 = 2147483647, just fits 32 bits.
    const int32_t q = (p >= 0 ? p + 32767 : p - 32767) / 65535;
    return static_cast<int16_t>(q);
}
