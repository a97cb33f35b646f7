#pragma once
// The audio-output interface every sound goes through.
//
// play() is synchronous: it returns when the sound has ended, that is when the
// last frame declared by the image's header (and present behind it) has been
// handed to the device. The caller owns the image; the output does not keep it
// beyond the call. While waiting, windows keep repainting, but user input
// stays queued for the caller's next message pump. With no device (or a busy
// one) play() returns at once.
//
// setVolume() sets the 16-bit left and right levels (0 silence, 65535 full)
// applied as linear gain to every later playback; the samples stay unscaled.
// All calls come from the GUI thread.

#include <cstdint>

class WaveImage;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void play(const WaveImage &image) = 0;
    virtual void setVolume(uint16_t left, uint16_t right) = 0;
};

// The output the program plays through; set once at start-up (tests set the
// recording output).
AudioOutput &Output();
void SetOutput(AudioOutput *output);

// Plays a complete image synchronously from its first byte.
void PlayWaveImage(const WaveImage &image);

// Applies gain = level / 65535 to one sample, rounded to nearest, halves away
// from zero; 65535 leaves the sample unchanged.
int16_t ApplyGain(int16_t sample, uint16_t level);
