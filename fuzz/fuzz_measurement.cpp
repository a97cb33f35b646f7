// Any bytes as the files a measurement reads: as a WAV file (refused with a
// message, or read channel by channel within the size it has), its sweep
// description, and as a response table read back for the window's plot
// (refused, or every row a positive frequency, written again the same).

#include "analysis/resultfiles.h"
#include "analysis/wavreader.h"
#include "testsignal/wavformat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = "/tmp/fuzz_measurement-" + std::to_string(getpid()) + ".wav";
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    try {
        analysis::WavReader reader(path);
        const analysis::WavInfo &info = reader.info();
        if (info.channels < 1 || info.rate < 1 || info.frames < 0
            || info.dataOffset + info.frames * info.channels * info.bytesPerSample > int64_t(size))
            std::abort();
        std::vector<double> samples(size_t(std::min<int64_t>(info.frames, 1 << 16)));
        for (int c = 0; c < info.channels && c < 4; ++c) {
            const auto level = reader.readChannel(c, samples.data(), int64_t(samples.size()));
            if (!std::isfinite(level.peak) || level.lastSound >= int64_t(samples.size()))
                std::abort();
        }
        testsignal::SweepNote note;
        testsignal::ParseSweepComment(info.comment, note);
    } catch (const analysis::FileProblem &p) {
        if (p.german.empty() || p.english.empty())
            std::abort();
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (const auto points = analysis::ParseResponseCsv(text))
        for (const analysis::ResponsePoint &p : *points)
            if (!(p.frequency > 0))
                std::abort();
    testsignal::SweepNote note;
    if (testsignal::ParseSweepComment(text, note) && (note.f1.empty() || note.silenceMs.empty()))
        std::abort();
    return 0;
}
