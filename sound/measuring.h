#pragma once
// Measuring through the sound server: a signal played on one device while
// another records, started in step (the recording first, so that the
// played signal's beginning is in it; the analysis finds the latency).
// Standard C++; the device layer implements it.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// A sink or a source of the sound server: its name, and the description
// people read.
struct SoundDevice {
    std::string name;
    std::string description;
};

struct SoundDevices {
    std::vector<SoundDevice> sinks, sources;
    std::string defaultSink, defaultSource;
    bool reached = false; // whether a server answered
};

struct MeasureRequest {
    std::string sink, source; // empty: the server's defaults
    int32_t rate = 48000;
    std::vector<float> play;  // mono, played at the stream's full volume
    int64_t tailFrames = 0;   // recorded on after the played signal has ended
};

struct MeasureResult {
    bool ok = false;
    std::string german, english; // why not
    std::vector<float> recorded;  // mono, at the request's rate
    // How many frames the recording held when the playback started (to
    // the recording's fragments: some tens of milliseconds).
    int64_t playbackStart = 0;
};

class MeasuringDevice {
public:
    virtual ~MeasuringDevice() = default;
    // What the server offers (waits at most a few seconds).
    virtual SoundDevices devices() = 0;
    // Plays and records; ends early, not ok, once `stop` is set.
    virtual MeasureResult playAndRecord(const MeasureRequest &request, const std::atomic<bool> *stop = nullptr) = 0;
};
