#pragma once
// Plays images on the default output through RtAudio (PulseAudio/PipeWire
// preferred on Linux). The stream stays open between playbacks, so that a
// repeated image follows the previous one without an added gap.

#include "sound/audiooutput.h"

#include <atomic>
#include <memory>
#include <vector>

class RtAudio;

class RtAudioOutput : public AudioOutput {
public:
    RtAudioOutput();
    ~RtAudioOutput() override;

    void play(const WaveImage &image) override;
    void setVolume(uint16_t left, uint16_t right) override;

    // Frames queued but not yet taken by the device (for tests).
    int queuedFrames() const;

private:
    bool ensureOpen();
    void warnOnce(const std::string &why);
    static int callback(void *out, void *in, unsigned int frames, double time,
                        unsigned int status, void *self);
    int fill(int16_t *out, unsigned int frames);

    std::unique_ptr<RtAudio> m_dac;
    bool m_failed = false;
    bool m_warned = false;
    uint16_t m_left = 65535;
    uint16_t m_right = 65535;

    // Single-producer (GUI thread) single-consumer (audio thread) ring of
    // interleaved stereo frames, gain already applied.
    std::vector<int16_t> m_ring;
    uint32_t m_capacity = 0; // frames, a power of two
    std::atomic<uint64_t> m_written{0};
    std::atomic<uint64_t> m_read{0};
    unsigned int m_bufferFrames = 512;
};
