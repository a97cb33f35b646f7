/*
 * Sound travels from play() through a ring of stereo frames to the device's callback, which
 * RtAudio calls on a thread of its own. play() opens the stream for the first image, applies the
 * volume, writes frames and waits until nearly all of them are taken; fill() copies them out and
 * pads with silence. Both sides share m_ring and two running frame counts, m_written and m_read,
 * whose difference is what is queued. play() moves m_read itself just when the stream has stopped.
 */
#include "sound/rtaudiooutput.h"

#include "platform/pump.h"
#include "sound/waveimage.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {
// Must stay a power of two, because a position is found by masking with the capacity minus one:
// frame 16384 & 16383 is slot 0 again.
constexpr uint32_t kRingFrames = 1u << 14; // about 0.37 s
} // namespace

RtAudioOutput::RtAudioOutput() : m_ring(kRingFrames * 2), m_capacity(kRingFrames) {}

RtAudioOutput::~RtAudioOutput()
{
    // The wait is bounded by 100 times 5 ms, half a second, longer than a full ring takes to play;
    // a stopped stream ends it at once.
    if (m_dac) {
        try {
            // Let the last frames of the last sound reach the device.
            for (int i = 0; i < 100 && queuedFrames() > 0 && m_dac->isStreamRunning(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (m_dac->isStreamRunning())
                m_dac->stopStream();
            if (m_dac->isStreamOpen())
                m_dac->closeStream();
        } catch (...) {
        }
    }
}

void RtAudioOutput::warnOnce(const std::string &why)
{
    if (m_warned)
        return;
    m_warned = true;
    std::fprintf(stderr, "quenlo: no sound output (%s); tones play silently.\n", why.c_str());
}

bool RtAudioOutput::ensureOpen()
{
    if (m_dac && m_dac->isStreamOpen())
        return true;
    // One failure is final: later images return at once instead of trying to open a device each
    // time.
    if (m_failed)
        return false;
    try {
        std::vector<RtAudio::Api> apis;
        RtAudio::getCompiledApi(apis);
        RtAudio::Api api = RtAudio::UNSPECIFIED;
        // The sound server is the desktop's default output; raw ALSA or JACK
        // only when it is not compiled in.
        if (std::find(apis.begin(), apis.end(), RtAudio::LINUX_PULSE) != apis.end())
            api = RtAudio::LINUX_PULSE;
        m_dac = std::make_unique<RtAudio>(api);
        m_dac->showWarnings(false);
        // The sound server's API can be compiled in while no server offers a device; RtAudio then
        // chooses among the other APIs itself.
        if (m_dac->getDeviceCount() == 0) {
            m_dac = std::make_unique<RtAudio>(RtAudio::UNSPECIFIED);
            m_dac->showWarnings(false);
        }
        if (m_dac->getDeviceCount() == 0) {
            m_failed = true;
            warnOnce("no audio device found");
            return false;
        }
        RtAudio::StreamParameters params;
        params.deviceId = m_dac->getDefaultOutputDevice();
        params.nChannels = 2;
        RtAudio::StreamOptions options;
        options.streamName = "Quenlo";
        // A short device buffer: a sound counts as ended once its last frame
        // has been handed over, so this is what it may still be in flight.
        options.numberOfBuffers = 4;
        m_bufferFrames = 512;
        // openStream may change m_bufferFrames to the size the device grants, and play() derives
        // its low water from the result.
        m_dac->openStream(&params, nullptr, RTAUDIO_SINT16, kFramesPerSecond, &m_bufferFrames,
                          &RtAudioOutput::callback, this, &options);
        m_dac->startStream();
        return true;
    } catch (const RtAudioError &e) {
        m_failed = true;
        // With the object gone, the destructor has nothing to drain or close.
        m_dac.reset();
        warnOnce(e.getMessage());
        return false;
    }
}

int RtAudioOutput::callback(void *out, void *, unsigned int frames, double, unsigned int, void *self)
{
    return static_cast<RtAudioOutput *>(self)->fill(static_cast<int16_t *>(out), frames);
}

int RtAudioOutput::fill(int16_t *out, unsigned int frames)
{
    const uint64_t r = m_read.load(std::memory_order_relaxed);
    // The acquire pairs with the release in play(): frames counted in m_written are then visible
    // in the ring.
    const uint64_t w = m_written.load(std::memory_order_acquire);
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(frames, w - r));
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = static_cast<uint32_t>((r + i) & (m_capacity - 1));
        out[2 * i] = m_ring[2 * at];
        out[2 * i + 1] = m_ring[2 * at + 1];
    }
    // On an underrun, or between two images, the device hears silence and the stream keeps
    // running.
    std::fill(out + 2 * n, out + 2 * frames, int16_t(0));
    m_read.store(r + n, std::memory_order_release);
    return 0;
}

int RtAudioOutput::queuedFrames() const
{
    return static_cast<int>(m_written.load() - m_read.load());
}

void RtAudioOutput::setVolume(uint16_t left, uint16_t right)
{
    m_left = left;
    m_right = right;
}

void RtAudioOutput::play(const WaveImage &image)
{
    const int32_t frames = std::min(image.declaredFrames(), image.storedFrames());
    if (frames <= 0 || !ensureOpen())
        return;
    // Read once, so that a whole image is played at one volume; a change takes effect with the
    // next one.
    const uint16_t gl = m_left, gr = m_right;
    int32_t next = 0;
    // Low water: a little more than one device buffer stays queued when we
    // return, so that a following image continues without an underrun.
    const uint64_t lowWater = uint64_t(m_bufferFrames) * 2;
    for (;;) {
        const uint64_t w = m_written.load(std::memory_order_relaxed);
        const uint64_t r = m_read.load(std::memory_order_acquire);
        // The counts run on and are never wrapped, so w - r is the queue's length, and a full ring
        // leaves 0 to take.
        const uint64_t space = m_capacity - (w - r);
        const int32_t take = static_cast<int32_t>(std::min<uint64_t>(space, uint64_t(frames - next)));
        for (int32_t i = 0; i < take; ++i) {
            const uint32_t at = static_cast<uint32_t>((w + i) & (m_capacity - 1));
            m_ring[2 * at] = ApplyGain(image.left(next + i), gl);
            m_ring[2 * at + 1] = ApplyGain(image.right(next + i), gr);
        }
        next += take;
        m_written.store(w + take, std::memory_order_release);
        // With buffers of 512 frames this returns once at most 1024 frames, about 23 ms, are still
        // queued.
        if (next == frames && w + take - m_read.load(std::memory_order_acquire) <= lowWater)
            break;
        if (!m_dac->isStreamRunning()) {
            warnOnce("the audio stream stopped");
            // No callback takes frames any more, so the rest of the queue is dropped from this
            // side.
            m_read.store(m_written.load());
            return;
        }
        ProcessPaintOnly();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
