#pragma once
// WAV files as a measurement reads them: RIFF or RF64, integer PCM of 8 to
// 32 bits or floats of 32 and 64, plain or in the extensible form; one
// channel at a time, as doubles in full-scale units, so that a long
// recording is never held whole. The description a sweep's file carries
// (a LIST/INFO comment) comes along.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace analysis {

// Why a file cannot be read, in German and English.
struct FileProblem {
    std::string german;
    std::string english;
};

struct WavInfo {
    int32_t rate = 0;
    int channels = 0;
    int64_t frames = 0;
    int bytesPerSample = 0;
    bool isFloat = false;
    int64_t dataOffset = 0;
    std::string comment; // ICMT of a LIST/INFO chunk, if there is one
};

// Samples a measurement reads, channel by channel.
class Samples {
public:
    virtual ~Samples() = default;
    virtual int32_t rate() const = 0;
    virtual int channels() const = 0;
    virtual int64_t frames() const = 0;
    // The largest magnitude of any sample, and whether any sample sits at
    // full scale (the integers' extremes, floats at or beyond 1).
    struct Level {
        double peak = 0;
        bool clipped = false;
        int64_t lastSound = -1; // the last frame that is not 0
    };
    // Channel `channel`'s first `frames` (all: -1) into out (which may be
    // null), and their level. Throws FileProblem.
    virtual Level readChannel(int channel, double *out, int64_t frames = -1) = 0;
};

// Mono floats held in memory.
class MemorySamples : public Samples {
public:
    MemorySamples(const std::vector<float> &samples, int32_t rate) : m_samples(samples), m_rate(rate) {}
    int32_t rate() const override { return m_rate; }
    int channels() const override { return 1; }
    int64_t frames() const override { return int64_t(m_samples.size()); }
    Level readChannel(int channel, double *out, int64_t frames = -1) override;

private:
    const std::vector<float> &m_samples;
    int32_t m_rate;
};

class WavReader : public Samples {
public:
    // Throws FileProblem.
    explicit WavReader(const std::string &path);
    ~WavReader();
    WavReader(const WavReader &) = delete;
    WavReader &operator=(const WavReader &) = delete;

    const WavInfo &info() const { return m_info; }
    int32_t rate() const override { return m_info.rate; }
    int channels() const override { return m_info.channels; }
    int64_t frames() const override { return m_info.frames; }
    Level readChannel(int channel, double *out, int64_t frames = -1) override;

private:
    template <typename Visit>
    void visit(int channel, int64_t frames, Visit &&visit);
    [[noreturn]] void failRead() const;

    std::string m_path;
    FILE *m_file = nullptr;
    WavInfo m_info;
};

} // namespace analysis
