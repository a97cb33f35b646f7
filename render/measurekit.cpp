#include "render/measurekit.h"

#include "testsignal/wavformat.h"

#include <cstring>

namespace renderkit {

namespace {

std::string Format(const char *format, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string Le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return s;
}

// The impulse responses as one WAV file of 32-bit floats, a channel each.
std::string ImpulseFile(const std::vector<analysis::ChannelResult> &results, int32_t rate)
{
    size_t frames = 0;
    for (const auto &r : results)
        frames = std::max(frames, r.impulse.size());
    const int channels = int(results.size());
    std::string file = testsignal::FileHeader({rate, channels, 32}, int64_t(frames), testsignal::Container::Wav);
    file.reserve(file.size() + frames * size_t(channels) * 4);
    for (size_t i = 0; i < frames; ++i)
        for (const auto &r : results) {
            const float v = i < r.impulse.size() ? r.impulse[i] : 0.0f;
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            file += Le32(bits);
        }
    return file;
}

std::string ResponseCsv(const analysis::ChannelResult &r)
{
    std::string csv = "frequency_hz,level_db,phase_deg\n";
    for (const auto &p : r.response)
        csv += Format("%.4f", p.frequency) + "," + Format("%.3f", p.levelDb) + "," + Format("%.2f", p.phaseDeg) + "\n";
    return csv;
}

std::string DistortionCsv(const analysis::ChannelResult &r)
{
    std::string csv = "frequency_hz,h2_db,h3_db,h4_db,h5_db,thd_percent\n";
    for (const auto &p : r.distortion) {
        csv += Format("%.4f", p.frequency);
        for (const auto &h : p.harmonicDb)
            csv += "," + (h ? Format("%.2f", *h) : std::string());
        csv += "," + (p.thdPercent ? Format("%.4f", *p.thdPercent) : std::string()) + "\n";
    }
    return csv;
}

} // namespace

std::vector<std::string> ResultTargets(const std::string &prefix, int channels)
{
    auto name = [&](int channel, const char *what) {
        return prefix + (channels > 1 ? "-" + std::to_string(channel + 1) : std::string()) + "-" + what + ".csv";
    };
    std::vector<std::string> targets{prefix + "-ir.wav"};
    for (int k = 0; k < channels; ++k) {
        targets.push_back(name(k, "response"));
        targets.push_back(name(k, "distortion"));
    }
    return targets;
}

Job ResultJob(const std::vector<analysis::ChannelResult> &results, int32_t rate, const std::vector<std::string> &targets)
{
    const int channels = int(results.size());
    Job job;
    job.sound = false;
    job.textToStandardOutput = true;
    for (int k = 0; k < channels; ++k) {
        const analysis::ChannelResult &r = results[size_t(k)];
        if (channels > 1)
            job.text += "channel: " + Num(k + 1) + "\n";
        job.text += "latency_ms: " + Format("%.4f", r.latencySamples * 1000 / rate) + "\n";
        job.text += std::string("polarity: ") + (r.inverted ? "inverted" : "normal") + "\n";
        job.text += "snr_db: " + Format("%.1f", r.snrDb) + "\n";
        job.text += "peak_dbfs: " + Format("%.2f", r.peakDbfs) + "\n";
        job.text += std::string("clipped: ") + (r.clipped ? "yes" : "no") + "\n";
    }
    job.wholeFiles.emplace_back(targets[0], ImpulseFile(results, rate));
    for (int k = 0; k < channels; ++k) {
        job.wholeFiles.emplace_back(targets[size_t(1 + 2 * k)], ResponseCsv(results[size_t(k)]));
        job.wholeFiles.emplace_back(targets[size_t(2 + 2 * k)], DistortionCsv(results[size_t(k)]));
    }
    return job;
}

} // namespace renderkit
