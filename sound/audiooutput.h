#pragma once
// The audio-output interface every sound goes through.
//
// play() is synchronous: it returns when the sound has (nearly) ended. A
// device output returns when about 100 ms are left to hear, so that a
// repetition decided on meanwhile follows without a gap; with no device it
// waits the sound's length silently. The caller owns the image; the output
// does not keep it beyond the call. While waiting, windows keep repainting,
// but nothing else runs: input, timers and accessibility requests wait for
// the caller's next message pump.
//
// setVolume() sets the 16-bit left and right levels (0 silence, 65535 full)
// applied as linear gain to every later playback; the samples stay unscaled.
// All calls come from the GUI thread.

#include <atomic>
#include <cstdint>
#include <utility>

class WaveImage;

// Frames other than a WAV image's (16-bit stereo at 44.1 kHz): little-endian
// samples, channels interleaved.
enum class PcmEncoding { S16, S24, Float32 };
struct PcmFormat {
    int32_t rate = 44100;
    int channels = 2;
    PcmEncoding encoding = PcmEncoding::S16;
    int bytesPerFrame() const { return channels * (encoding == PcmEncoding::S16 ? 2 : encoding == PcmEncoding::S24 ? 3 : 4); }
    friend bool operator==(const PcmFormat &, const PcmFormat &) = default;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void play(const WaveImage &image) = 0;
    // Plays `count` frames of `format` as play() plays an image; false where
    // the output plays images only. Consecutive calls in one format follow
    // each other without a gap.
    virtual bool playPcm(const PcmFormat &format, const char *frames, int64_t count)
    {
        (void)format, (void)frames, (void)count;
        return false;
    }
    virtual void setVolume(uint16_t left, uint16_t right) = 0;
    // The levels setVolume() set last (left, right).
    virtual std::pair<uint16_t, uint16_t> volume() const = 0;
    // False once a sound since the output was made could not be heard whole
    // (no device, or it went away during the sound).
    virtual bool playedWhole() const { return true; }

    // For sounds played on a thread of their own (see BackgroundPlayer); all
    // calls but the stop flag still from one thread.
    //
    // Plays as playPcm() does, and ends as soon as it can once `stop` is set
    // (from any thread): what is queued at the server is dropped, and the
    // sound counts as not heard whole. False when it was not (no device, the
    // server went away or hangs, stopped) or cannot be played at all.
    virtual bool playPcmUntil(const PcmFormat &format, const char *frames, int64_t count, const std::atomic<bool> &stop)
    {
        return playPcm(format, frames, count) && !stop.load() && playedWhole();
    }
    // Waits until everything handed over has been heard (at most its length
    // and two seconds): whether every sound since the last finish() was heard
    // whole, the end confirmed by the server. No device, a server that went
    // away or hangs, a suspended sink, a stopped sound: false.
    virtual bool finish() { return playedWhole(); }
    // Whether sound can be played now: a server answers and takes a stream
    // of this format (waits at most two seconds).
    virtual bool available(const PcmFormat &format)
    {
        (void)format;
        return true;
    }
};

// The output every sound goes through (none: sounds are skipped). The
// program installs its device at start-up, a test its recording output;
// returns the one it replaces. The caller keeps the output alive.
AudioOutput *InstallAudioOutput(AudioOutput *output);
AudioOutput *TheAudioOutput();

// Plays a complete image synchronously from its first byte, through the
// installed output (none: nothing plays).
void PlayWaveImage(const WaveImage &image);

// Applies gain = level / 65535 to one sample, rounded to nearest, halves away
// from zero; 65535 leaves the sample unchanged.
int16_t ApplyGain(int16_t sample, uint16_t level);
