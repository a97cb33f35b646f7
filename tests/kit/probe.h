#pragma once
// Test sounds for the sound and device suites: an image of any samples, and
// a probe signal that an exact search finds in one place of a recording.

#include "sound/waveimage.h"

#include <cstdint>
#include <functional>

// An image of `hundredths`, the same sample(i) on both channels of frame i.
inline WaveImage imageOf(uint32_t hundredths, const std::function<int16_t(int)> &sample)
{
    WaveHeader h;
    BuildWaveHeader(h);
    const WaveSizes s = SizesFor(hundredths);
    SetWaveSizes(h, s);
    WaveImage img(h, s.frames);
    for (int i = 0; i < s.frames; ++i)
        img.appendFrame(sample(i), sample(i));
    return img;
}

// A signal that never repeats within a test, so an exact search finds one place.
inline int16_t probe(int i) { return int16_t(((int64_t(i) * 7919) % 20011) - 10005); }
