/*
 * Turns analysed channels into a job: a text summary for standard output and the contents of the
 * result files. The names are made first and handed in, and the two functions agree only through
 * the order of that list.
 */
#include "render/measurekit.h"

#include "analysis/resultfiles.h"

namespace renderkit {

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

// Needs 1 + 2 * channels targets in the order ResultTargets gives them, and does not check it.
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
        // 480 samples at 48000 Hz give 10 ms.
        job.text += "latency_ms: " + Fixed(r.latencySamples * 1000 / rate, 4) + "\n";
        job.text += std::string("polarity: ") + (r.inverted ? "inverted" : "normal") + "\n";
        job.text += "snr_db: " + Fixed(r.snrDb, 1) + "\n";
        job.text += "peak_dbfs: " + Fixed(r.peakDbfs, 2) + "\n";
        job.text += std::string("clipped: ") + (r.clipped ? "yes" : "no") + "\n";
    }
    job.wholeFiles.emplace_back(targets[0], analysis::ImpulseWav(results, rate));
    for (int k = 0; k < channels; ++k) {
        // Channel k has its response at 1 + 2k and its distortion at 2 + 2k: the second channel
        // uses 3 and 4.
        job.wholeFiles.emplace_back(targets[size_t(1 + 2 * k)], analysis::ResponseCsv(results[size_t(k)]));
        job.wholeFiles.emplace_back(targets[size_t(2 + 2 * k)], analysis::DistortionCsv(results[size_t(k)]));
    }
    return job;
}

} // namespace renderkit
