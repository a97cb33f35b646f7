#include "sound/audiooutput.h"

#include "sound/waveimage.h"

#include <cassert>

namespace {
AudioOutput *g_output = nullptr;
}

AudioOutput &Output()
{
    assert(g_output && "no audio output set");
    return *g_output;
}

void SetOutput(AudioOutput *output) { g_output = output; }

void PlayWaveImage(const WaveImage &image) { Output().play(image); }

int16_t ApplyGain(int16_t sample, uint16_t level)
{
    const int32_t p = int32_t(sample) * int32_t(level);
    const int32_t q = (p >= 0 ? p + 32767 : p - 32767) / 65535;
    return static_cast<int16_t>(q);
}
