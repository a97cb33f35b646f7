// quenlo-render measure: an exponential sweep played through the sound
// server while a source records, then analysed as analyse does. The level
// never passes the ceiling the hearing test keeps; a recording that clipped
// or stayed silent is refused with what to change, and nothing is written.

#include "analysis/measure.h"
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

// The quiet end of --level; the loud end is the hearing test's ceiling, read in PlanMeasure.
constexpr int kLowestLevelDb = -60;

// Both ends of the range are allowed, so an open lower end needs a tiny number such as 1e-9. The
// default runs through the same check as a given value and can fail too. The range is tested on
// the approximation, but the Decimal itself is returned.
testsignal::Decimal DecimalIn(const CommandLine &c, const char *option, const char *fallback, double low, double high,
                              const std::string &german, const std::string &english)
{
    const std::string text = c.value(option, fallback);
    const auto d = testsignal::ParseDecimal(text);
    if (!d || d->approx() < low || d->approx() > high)
        Bad(std::string(option) + " " + text + ": " + german, std::string(option) + " " + text + ": " + english);
    return *d;
}

// Mono, 32-bit float. The samples go in as they lie in memory, which is the WAV order on a
// little-endian machine. The header is given the sample count, not the byte count.
std::string FloatWav(const std::vector<float> &samples, int32_t rate, const std::string &chunks = std::string())
{
    std::string file = testsignal::FileHeader({rate, 1, 32}, int64_t(samples.size()), testsignal::Container::Wav, chunks);
    file.append(reinterpret_cast<const char *>(samples.data()), samples.size() * sizeof(float));
    return file;
}

// Checks the options before it asks for the device, so a wrong command line neither loads the
// sound module nor plays anything. The measurement itself runs here, while planning; the job
// returned only holds what is to be written and said.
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
    // DecimalIn lets --to equal half the rate; this refuses it. With --rate 40000 the default --to
    // of 20000 passes there and fails here; with --rate 8000 it already fails there, so low rates
    // need a --to of their own.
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
    // Several file names are built from this one value, so standard output cannot stand in for it.
    const std::string prefix = c.value("-o", "messung");
    if (prefix == "-")
        Bad("-o braucht hier den Anfang der Dateinamen, nicht -", "-o needs the start of the file names here, not -");

    // Either an unset function or a null device ends in the same message.
    MeasuringDevice *device = io.measuring ? io.measuring() : nullptr;
    if (!device)
        throw WorkError{"measure: keine Tonausgabe (das Tonmodul fehlt)", "measure: no sound output (the sound module is missing)"};
    analysis::MeasureSettings settings;
    settings.f1 = s.f1.approx();
    settings.f2 = s.f2.approx();
    settings.seconds = s.seconds.approx();
    settings.levelDb = s.level.approx();
    settings.rate = s.rate;
    settings.sink = c.value("--sink");
    settings.source = c.value("--source");
    // A failed measurement throws before a job exists, so no file is planned for it.
    const analysis::MeasureOutcome m = analysis::Measure(*device, settings);
    if (!m.ok)
        throw WorkError{"measure: " + m.german, "measure: " + m.english};
    // The names are made for one channel, and ResultJob goes by the number of results, so the
    // measurement must give exactly one.
    Job job = ResultJob(m.results, s.rate, ResultTargets(prefix, 1));
    // The sweep and the recording too, for analyse with other settings.
    auto text = [](double v) { return G12(v); };
    // The sweep's parameters travel in its WAV header. The fade comes from the outcome, not from
    // the settings, which hold none here; the recording gets no such chunk.
    const std::string note = testsignal::SweepChunk(
        {true, text(settings.f1), text(settings.f2), text(settings.seconds), text(m.fadeMs), "0"});
    job.wholeFiles.emplace_back(prefix + "-sweep.wav", FloatWav(m.sweep, s.rate, note));
    job.wholeFiles.emplace_back(prefix + "-recording.wav", FloatWav(m.recorded, s.rate));
    return job;
}

} // namespace

// An option that PlanMeasure reads must stand in this list, or CheckAgainst refuses it and the
// usage text leaves it out.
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
