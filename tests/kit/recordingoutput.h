#pragma once
// An audio output for tests: keeps a copy of every image it is given, with the
// volume in force at that moment, and can run a callback "during" a playback
// to stand in for a user acting while the sound plays.

#include "sound/audiooutput.h"
#include "sound/waveimage.h"

#include <QByteArray>
#include <chrono>
#include <deque>
#include <functional>
#include <vector>

struct RecordedPlay {
    QByteArray image;
    const char *source; // where the image played was: one image played again has one
    uint16_t left;
    uint16_t right;
    int frames() const { return (image.size() - 44) / 4; }
    int16_t sample(int frame) const; // the left sample of a frame
};

// Frames of another format, as playPcm() got them.
struct RecordedPcm {
    PcmFormat format;
    QByteArray frames;
    uint16_t left;
    uint16_t right;
};

class RecordingOutput : public AudioOutput {
public:
    void play(const WaveImage &image) override;
    bool playPcm(const PcmFormat &format, const char *frames, int64_t count) override;
    // Records as playPcm() does and then "plays" for `pace` or until `stop`;
    // false when stopped, when `whole` is false, or past `limit` sounds.
    bool playPcmUntil(const PcmFormat &format, const char *frames, int64_t count, const std::atomic<bool> &stop) override;
    // How long each sound of playPcmUntil() takes (a sound played again and
    // again is recorded once each time).
    std::chrono::milliseconds pace{0};
    std::vector<RecordedPcm> pcm;
    void setVolume(uint16_t left, uint16_t right) override;
    std::pair<uint16_t, uint16_t> volume() const override { return {left, right}; }
    bool playedWhole() const override { return whole; }
    // What finish() says: the next answer waiting in `finishes`, else `whole`.
    bool finish() override;
    bool available(const PcmFormat &) override { return availableNow; }

    std::vector<RecordedPlay> plays;
    // What playedWhole() says: false stands for a sound server that was gone.
    bool whole = true;
    // Answers for finish(), one for each, in order (false: that sound was
    // not heard whole); `whole` when none is left. And what available() says.
    std::deque<bool> finishes;
    bool availableNow = true;
    uint16_t left = 65535;
    uint16_t right = 65535;
    // Called during the n-th playback (counted from 0); may queue input.
    std::function<void(int playIndex)> during;
    // Called during the n-th playPcm (counted from 0).
    std::function<void(int playIndex)> duringPcm;
    // Ends a runaway loop in a test: after this many plays, play() raises
    // (and playPcmUntil() plays nothing).
    int limit = 10000;
};

// An image's bytes, header and frames.
inline QByteArray BytesOf(const WaveImage &image) { return QByteArray(image.data(), qsizetype(image.size())); }
