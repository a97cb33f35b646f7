/*
 * Stands in for the sound device: what is played is copied with the current volume, and the test's
 * callback then runs inside the call.
 */
#include "kit/recordingoutput.h"

#include "sound/waveimage.h"

#include <cstring>
#include <stdexcept>
#include <thread>

int16_t RecordedPlay::sample(int frame) const
{
    int16_t v;
    // Skips the 44-byte header and 4 bytes per stereo frame: frame 10 starts at byte 84.
    std::memcpy(&v, image.constData() + 44 + frame * 4, 2);
    return v;
}

void RecordingOutput::play(const WaveImage &image)
{
    if (int(plays.size()) >= limit)
        throw std::runtime_error("recording output: play limit reached");
    // Recorded before the callback runs, so the callback can already look at its own play.
    plays.push_back({QByteArray(image.data(), qsizetype(image.size())), image.data(), left, right});
    if (during)
        during(int(plays.size()) - 1);
}

bool RecordingOutput::playPcm(const PcmFormat &format, const char *frames, int64_t count)
{
    pcm.push_back({format, QByteArray(frames, qsizetype(count) * format.bytesPerFrame()), left, right});
    if (duringPcm)
        duringPcm(int(pcm.size()) - 1);
    return true;
}

bool RecordingOutput::playPcmUntil(const PcmFormat &format, const char *frames, int64_t count,
                                   const std::atomic<bool> &stop)
{
    if (int(pcm.size()) >= limit)
        return false;
    playPcm(format, frames, count);
    const auto end = std::chrono::steady_clock::now() + pace;
    // Polls each millisecond, so a stop from another thread ends the wait early.
    while (!stop.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !stop.load() && whole;
}

void RecordingOutput::setVolume(uint16_t l, uint16_t r)
{
    left = l;
    right = r;
}

bool RecordingOutput::finish()
{
    // Queued answers are used up first, oldest first.
    if (finishes.empty())
        return whole;
    const bool answer = finishes.front();
    finishes.pop_front();
    return answer;
}
