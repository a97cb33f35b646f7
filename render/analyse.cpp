// quenlo-render analyse: a recording of a played sweep turned into the
// system's impulse response, its response and its distortion. Everything is
// computed before the first byte is written; bad input writes nothing.

#include "analysis/measurement.h"
#include "render/command.h"
#include "render/measurekit.h"
#include "render/plotpng.h"
#include "testsignal/testsignal.h"
#include "testsignal/wavformat.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace renderkit {

namespace {

using analysis::FileProblem;
using analysis::WavReader;

// A peak this far under full scale is no recording at all.
constexpr double kSilentDbfs = -100;

// Opens the recording or the sweep for PlanAnalyse. A problem in reading the file becomes a
// UsageError here, so it ends with the status of a bad argument, and `what` in front says which of
// the two files is meant. The caller can count on at least one frame.
std::unique_ptr<WavReader> Open(const std::string &path, const char *what)
{
    try {
        auto reader = std::make_unique<WavReader>(path);
        if (reader->info().frames < 1)
            Bad(std::string(what) + " " + path + ": enthält keine Abtastwerte", std::string(what) + " " + path + ": holds no samples");
        return reader;
    } catch (const FileProblem &p) {
        Bad(std::string(what) + " " + p.german, std::string(what) + " " + p.english);
    }
}

double Hz(const std::string &text, const char *option, int32_t rate)
{
    const auto d = testsignal::ParseDecimal(text);
    const double v = d ? d->approx() : 0;
    // Both ends are excluded: at a rate of 48000, 24000 is refused and 23999.5 accepted. The
    // comparisons are written negated so that a value that is not a number fails too.
    if (!d || !(v > 0) || !(v < rate / 2.0))
        Bad(std::string(option) + " " + text + ": muss eine Frequenz über 0 und unter " + German(G12(rate / 2.0))
                + " Hz sein (der halben Abtastrate)",
            std::string(option) + " " + text + ": must be a frequency above 0 and below " + G12(rate / 2.0)
                + " Hz (half the rate)");
    return v;
}

// The checks go from cheap to costly: options and file headers first, then the names of the
// results, then the levels of the recording and last the analysis itself. The two readers are
// local, so what the job needs of them has to be worked out before it is returned.
Job PlanAnalyse(const CommandLine &c, const RenderIo &)
{
    const std::string recordingPath = c.plain[0];
    if (!c.has("--sweep"))
        Bad("analyse braucht --sweep DATEI: den Sweep, der gespielt wurde",
            "analyse needs --sweep FILE: the sweep that was played");
    const std::string sweepPath = c.value("--sweep");
    const std::unique_ptr<WavReader> recording = Open(recordingPath, "Aufnahme");
    const std::unique_ptr<WavReader> sweep = Open(sweepPath, "--sweep");
    const analysis::WavInfo &info = recording->info();
    const int32_t rate = sweep->info().rate;
    if (info.rate != rate)
        Bad("Die Aufnahme hat " + Num(info.rate) + " Hz, der Sweep " + Num(rate) + " Hz; beide brauchen dieselbe Abtastrate",
            "the recording is at " + Num(info.rate) + " Hz, the sweep at " + Num(rate) + " Hz; both need the same rate");

    // The sweep: its own description, or --from and --to for one from elsewhere.
    analysis::SweepInfo sweepInfo;
    sweepInfo.rate = rate;
    testsignal::SweepNote note;
    const bool described = testsignal::ParseSweepComment(sweep->info().comment, note);
    // Without a readable description both ends are needed; one option alone is refused, because
    // the note has nothing to offer for the other.
    if (!described && !(c.has("--from") && c.has("--to")))
        Bad("--sweep " + sweepPath + " sagt nicht, welcher Sweep es ist; --from und --to angeben",
            "--sweep " + sweepPath + " does not say which sweep it is; give --from and --to");
    if (described && !note.exponential && !c.has("--from"))
        Bad("--sweep " + sweepPath + " ist ein linearer Sweep; analyse braucht einen exponentiellen",
            "--sweep " + sweepPath + " is a linear sweep; analyse needs an exponential one");
    // An option wins over the sweep's own description. Where there is no description, the check
    // above has made sure that both options are given, so the note's text is not used.
    sweepInfo.f1 = Hz(c.value("--from", note.f1), "--from", rate);
    sweepInfo.f2 = Hz(c.value("--to", note.f2), "--to", rate);
    if (!(sweepInfo.f1 < sweepInfo.f2))
        Bad("Der Sweep muss aufwärts laufen (F1 unter F2)", "the sweep must rise (F1 below F2)");
    const analysis::Samples::Level sweepLevel = sweep->readChannel(0, nullptr);
    if (sweepLevel.peak == 0)
        Bad("--sweep " + sweepPath + " ist still, kein Sweep", "--sweep " + sweepPath + " is silent, not a sweep");
    if (described) {
        const auto seconds = testsignal::ParseDecimal(note.seconds);
        // Rounded to the nearest frame, since the product may fall just beside a whole number: 10
        // seconds at 48000 give 480000. A duration that cannot be read becomes 0 and is refused by
        // the next check. The file may be longer than the description says, but not shorter.
        sweepInfo.frames = seconds ? int64_t(std::llround(seconds->approx() * rate)) : 0;
        if (sweepInfo.frames < 2 || sweepInfo.frames > sweep->info().frames)
            Bad("--sweep " + sweepPath + " ist kürzer, als er sagt", "--sweep " + sweepPath + " is shorter than it says");
        const auto fade = testsignal::ParseDecimal(note.fadeMs);
        // Milliseconds to frames: 5 ms at 48000 give 240. An unreadable fade counts as none.
        sweepInfo.fadeFrames = fade ? int64_t(std::llround(fade->approx() * rate / 1000)) : 0;
    } else {
        // An index becomes a count: a last sound at frame 479999 means 480000 frames. The silence
        // check above guarantees that there is a last sound.
        sweepInfo.frames = sweepLevel.lastSound + 1; // the silence after it is not the sweep
    }
    if (info.frames < sweepInfo.frames)
        Bad("Die Aufnahme ist kürzer als der Sweep (" + German(Fixed(double(info.frames) / rate, 3)) + " s gegen "
                + German(Fixed(double(sweepInfo.frames) / rate, 3)) + " s)",
            "the recording is shorter than the sweep (" + Fixed(double(info.frames) / rate, 3) + " s against "
                + Fixed(double(sweepInfo.frames) / rate, 3) + " s)");

    analysis::AnalysisSettings settings;
    if (c.has("--smoothing")) {
        const std::string s = c.value("--smoothing");
        static constexpr int kFractions[] = {48, 24, 12, 6, 3};
        bool known = s == "0";
        // The text is compared as it stands, so 1/12 sets 12, while 2/24 is refused. A plain 0 is
        // accepted and leaves the setting at its default.
        for (int f : kFractions)
            if (s == "1/" + std::to_string(f)) {
                settings.smoothing = f;
                known = true;
            }
        if (!known)
            Bad("--smoothing " + s + ": nur 0, 1/48, 1/24, 1/12, 1/6 oder 1/3 (Oktave)",
                "--smoothing " + s + ": only 0, 1/48, 1/24, 1/12, 1/6 or 1/3 (of an octave)");
    }
    if (c.has("--window")) {
        const auto d = testsignal::ParseDecimal(c.value("--window"));
        if (!d || !(d->approx() > 0) || d->approx() > 10000)
            Bad("--window " + c.value("--window") + ": muss über 0 und höchstens 10000 ms sein",
                "--window " + c.value("--window") + ": must be above 0 and at most 10000 ms");
        settings.windowMs = d->approx();
    }

    // Where the results go: beside the recording by default.
    std::string prefix = c.value("-o", "");
    if (prefix.empty()) {
        prefix = recordingPath;
        if (EndsWithNoCase(prefix, ".wav"))
            prefix.resize(prefix.size() - 4);
    }
    if (prefix == "-")
        Bad("-o braucht hier den Anfang der Dateinamen, nicht -", "-o needs the start of the file names here, not -");
    const int channels = info.channels;
    const std::vector<std::string> targets = ResultTargets(prefix, channels);
    // The plot: FILE.png, or FILE-1.png, FILE-2.png ... for several channels.
    std::vector<std::string> plots;
    if (c.has("--plot")) {
        const std::string plot = c.value("--plot");
        if (!EndsWithNoCase(plot, ".png") || plot.size() <= 4)
            Bad("--plot " + plot + ": nur PNG-Dateien (.png)", "--plot " + plot + ": PNG files (.png) only");
        for (int k = 0; k < channels; ++k)
            plots.push_back(channels > 1 ? plot.substr(0, plot.size() - 4) + "-" + std::to_string(k + 1) + ".png" : plot);
    }
    std::vector<std::string> outputs = targets;
    // Results and plots are checked together against both inputs, before the long computation, so
    // that a result does not replace the recording or the sweep it came from.
    outputs.insert(outputs.end(), plots.begin(), plots.end());
    for (const std::string &target : outputs)
        for (const std::string &input : {recordingPath, sweepPath})
            if (SameFile(target, input))
                Bad(target + " ist eine der Eingaben; -o braucht einen anderen Anfang",
                    target + " is one of the inputs; -o needs another start");

    // A silent channel, or one where the sweep is not to be found, is refused.
    const std::vector<analysis::Samples::Level> levels = analysis::Levels(*recording);
    // The limit of -100 dB corresponds to a peak of 0.00001 of full scale. A peak of exactly 0 is
    // caught first, without taking its logarithm. One silent channel refuses the whole recording.
    for (int k = 0; k < channels; ++k)
        if (levels[size_t(k)].peak == 0 || 20 * std::log10(levels[size_t(k)].peak) < kSilentDbfs)
            Bad("Die Aufnahme ist still" + (channels > 1 ? " (Kanal " + Num(k + 1) + ")" : std::string()),
                "the recording is silent" + (channels > 1 ? " (channel " + Num(k + 1) + ")" : std::string()));

    std::vector<analysis::ChannelResult> results;
    try {
        // A file problem at this point is a failure while working and gives status 1, unlike the
        // same exception in Open, which gives 2.
        results = analysis::Analyse(*recording, *sweep, sweepInfo, settings);
    } catch (const FileProblem &p) {
        throw WorkError{p.german, p.english};
    }
    // One channel below the limit is enough to refuse the run, so a stereo recording with one
    // useless side yields no files.
    for (int k = 0; k < channels; ++k)
        if (results[size_t(k)].snrDb < kFoundDb)
            Bad("Der Sweep ist in der Aufnahme nicht zu finden" + (channels > 1 ? " (Kanal " + Num(k + 1) + ")" : std::string())
                    + "; Pegel, Mikrofon und --sweep prüfen",
                "the sweep is not to be found in the recording" + (channels > 1 ? " (channel " + Num(k + 1) + ")" : std::string())
                    + "; check the level, the microphone and --sweep");
    Job job = ResultJob(results, rate, targets);
    // The plots follow the files already in the job, and RunJob keeps that order. The list is
    // empty or has one name per channel, so index k fits both lists.
    for (size_t k = 0; k < plots.size(); ++k)
        job.wholeFiles.emplace_back(plots[k], ResponsePng(results[k]));
    return job;
}

} // namespace

// Initialised at build time, as the command table refers to it by address. The last pair shows
// that -o takes a prefix here, not a file.
constinit const Command kAnalyseCommand{"analyse",
                                        "AUFNAHME",
                                        "RECORDING",
                                        {"--sweep", "--from", "--to", "--smoothing", "--window", "--plot", "-o"},
                                        PlanAnalyse,
                                        {"--sweep"},
                                        nullptr,
                                        nullptr,
                                        "PRÄFIX",
                                        "PREFIX"};

} // namespace renderkit
