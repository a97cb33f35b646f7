// quenlo-render measure: an exponential sweep played through the sound
// server while a source records, then analysed as analyse does. The level
// never passes the ceiling the hearing test keeps; a recording that clipped
// or stayed silent is refused with what to change, and nothing is written.

#include "analysis/measurement.h"
#include "hearingtest/procedure.h"
#include "render/command.h"
#include "render/measurekit.h"
#include "sound/measuring.h"
#include "testsignal/testsignal.h"
#include "testsignal/wavformat.h"

#include <cmath>
#include <cstring>

namespace renderkit {

namespace {

constexpr int kLowestLevelDb = -60;
// Recorded on after the sweep's silence, for the latency of the way there and back.
constexpr int kMarginMs = 500;

testsignal::Decimal DecimalIn(const CommandLine &c, const char *option, const char *fallback, double low, double high,
                              const std::string &german, const std::string &english)
{
    const std::string text = c.value(option, fallback);
    const auto d = testsignal::ParseDecimal(text);
    if (!d || d->approx() < low || d->approx() > high)
        Bad(std::string(option) + " " + text + ": " + german, std::string(option) + " " + text + ": " + english);
    return *d;
}

std::string FloatWav(const std::vector<float> &samples, int32_t rate, const std::string &chunks = std::string())
{
    std::string file = testsignal::FileHeader({rate, 1, 32}, int64_t(samples.size()), testsignal::Container::Wav, chunks);
    file.append(reinterpret_cast<const char *>(samples.data()), samples.size() * sizeof(float));
    return file;
}

Job PlanMeasure(const CommandLine &c, const RenderIo &io)
{
    testsignal::SignalSettings s;
    s.kind = testsignal::Kind::ExpSweep;
    s.bits = 32;
    s.channels = 1;
    s.rate = int32_t(WholeOption(c, Quantity{"--rate", "", "", true}, 8000, 192000, 48000));
    const double nyquist = s.rate / 2.0;
    s.f1 = DecimalIn(c, "--from", "20", 1e-9, nyquist, "muss über 0 und unter der halben Abtastrate liegen",
                     "must be above 0 and below half the rate");
    s.f2 = DecimalIn(c, "--to", "20000", 1e-9, nyquist, "muss über 0 und unter der halben Abtastrate liegen",
                     "must be above 0 and below half the rate");
    if (!(s.f1.approx() < s.f2.approx()) || s.f2.approx() >= nyquist)
        Bad("--from muss unter --to liegen und --to unter " + German(G12(nyquist)) + " Hz (der halben Abtastrate)",
            "--from must be below --to, and --to below " + G12(nyquist) + " Hz (half the rate)");
    s.seconds = DecimalIn(c, "--seconds", "10", 0.5, 600, "muss zwischen 0,5 und 600 Sekunden liegen",
                          "must be between 0.5 and 600 seconds");
    // The hearing test's rule: nothing louder than its ceiling.
    const int ceiling = hearing::kDefaultCeilingDb;
    s.level = DecimalIn(c, "--level", "-12", kLowestLevelDb, ceiling,
                        "muss zwischen " + Num(kLowestLevelDb) + " und " + Num(ceiling)
                            + " dBFS liegen (nie lauter als die Obergrenze des Hörtests)",
                        "must be between " + Num(kLowestLevelDb) + " and " + Num(ceiling)
                            + " dBFS (never louder than the hearing test's ceiling)");
    s.fadeMs = s.seconds.approx() < 0.2 ? testsignal::Decimal{s.seconds.units * 250, s.seconds.places}
                                        : testsignal::Decimal{50, 0};
    const std::string prefix = c.value("-o", "messung");
    if (prefix == "-")
        Bad("-o braucht hier den Anfang der Dateinamen, nicht -", "-o needs the start of the file names here, not -");

    MeasuringDevice *device = io.measuring ? io.measuring() : nullptr;
    if (!device)
        throw WorkError{"measure: keine Tonausgabe (das Tonmodul fehlt)", "measure: no sound output (the sound module is missing)"};

    // The sweep, then a second of silence for the room's decay.
    testsignal::Renderer renderer(s);
    MeasureRequest request;
    request.sink = c.value("--sink");
    request.source = c.value("--source");
    request.rate = s.rate;
    const int64_t sweepFrames = renderer.frames();
    request.play.assign(size_t(sweepFrames + s.rate), 0.0f);
    for (int64_t first = 0; first < sweepFrames; first += 65536) {
        const auto count = int32_t(std::min<int64_t>(65536, sweepFrames - first));
        renderer.render(first, count, reinterpret_cast<char *>(request.play.data() + first));
    }
    request.tailFrames = int64_t(s.rate) * kMarginMs / 1000;
    const std::vector<float> sweep(request.play.begin(), request.play.begin() + sweepFrames);

    const MeasureResult measured = device->playAndRecord(request);
    if (!measured.ok)
        throw WorkError{"measure: " + measured.german, "measure: " + measured.english};
    const std::vector<float> &recorded = measured.recorded;
    analysis::MemorySamples recording(recorded, s.rate), played(sweep, s.rate);
    const analysis::Samples::Level level = recording.readChannel(0, nullptr);
    if (level.clipped)
        throw WorkError{"measure: Die Aufnahme ist übersteuert; --level senken oder den Eingang leiser stellen",
                        "measure: the recording clipped; lower --level or turn the input down"};
    const double peakDb = level.peak > 0 ? 20 * std::log10(level.peak) : -400.0;
    const auto silent = WorkError{"measure: Der Sweep kam nicht an (Aufnahme bis " + German(Fixed(peakDb, 1))
                                      + " dBFS); Ausgang (--sink), Eingang (--source) und Lautstärke prüfen",
                                  "measure: the sweep did not arrive (recording up to " + Fixed(peakDb, 1)
                                      + " dBFS); check the output (--sink), the input (--source) and the volume"};
    if (int64_t(recorded.size()) < sweepFrames || peakDb < -100)
        throw silent;

    analysis::SweepSpec spec;
    spec.f1 = s.f1.approx();
    spec.f2 = s.f2.approx();
    spec.frames = sweepFrames;
    spec.rate = s.rate;
    spec.fadeFrames = int64_t(std::llround(s.fadeMs.approx() * s.rate / 1000));
    const std::vector<analysis::ChannelResult> results = analysis::Analyse(recording, played, spec, {});
    if (results[0].snrDb < kFoundDb)
        throw silent;
    Job job = ResultJob(results, s.rate, ResultTargets(prefix, 1));
    // The sweep and the recording too, for analyse with other settings.
    auto text = [](const testsignal::Decimal &d) { return G12(d.approx()); };
    const std::string note = testsignal::SweepChunk({true, text(s.f1), text(s.f2), text(s.seconds), text(s.fadeMs), "0"});
    job.wholeFiles.emplace_back(prefix + "-sweep.wav", FloatWav(sweep, s.rate, note));
    job.wholeFiles.emplace_back(prefix + "-recording.wav", FloatWav(recorded, s.rate));
    return job;
}

} // namespace

constinit const Command kMeasureCommand{"measure",
                                        "",
                                        "",
                                        {"--from", "--to", "--seconds", "--level", "--rate", "--sink", "--source", "-o"},
                                        PlanMeasure,
                                        {},
                                        nullptr,
                                        nullptr,
                                        "PRÄFIX",
                                        "PREFIX"};

} // namespace renderkit
