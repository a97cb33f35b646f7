#pragma once
// Measuring on the desktop's sound server (PulseAudio or PipeWire's pulse
// server): a playback and a record stream of their own, in a connection of
// their own, for one measurement at a time. Any thread; one call at a time.

#include "sound/measuring.h"

#include <string>

class PulseAudioMeasuring : public MeasuringDevice {
public:
    explicit PulseAudioMeasuring(std::string program = "quenlo");
    SoundDevices devices() override;
    MeasureResult playAndRecord(const MeasureRequest &request, const std::atomic<bool> *stop = nullptr) override;

private:
    std::string m_program;
};
