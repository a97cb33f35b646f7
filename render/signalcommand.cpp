/*
 * Turns a signal command line into test signal samples that are written, played, or both.
 * RunSignal first has Plan check the options and gather them in a SignalJob, so a bad option
 * throws before anything is opened. Stream then carries the samples block by block from the
 * Renderers to the Destination and the player; rendering may run on worker threads, while the
 * calling thread alone writes and plays, in block order. Frequency, length and fade limits are
 * compared as exact Decimals, not as floating point. An inverse filter, where asked for, goes to a
 * file of its own after the signal itself.
 */
#include "render/signalcommand.h"

#include "testsignal/testsignal.h"
#include "testsignal/wavformat.h"
#include "sound/audiooutput.h"


#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

using namespace renderkit;
using namespace testsignal;

namespace {

// Frames rendered, written and played at a time: about a second, never the
// whole signal.
constexpr int32_t kBlockFrames = 1 << 16;
// The cap also keeps the fade check in Plan within 64 bits: a million seconds with 9 decimal
// places is 10^15 units, and times 1000 that is 10^18.
constexpr int64_t kMaxSecondsUnits = 1000000; // a million seconds, eleven and a half days

// Option and argument names read the same in both languages, so the German texts use this too.
QString English(const char *text) { return QString::fromUtf8(text); }

// A number as a German sentence writes it: a decimal comma.
QString German(double v, int decimals = -1)
{
    // A negative `decimals` asks for up to 12 significant digits, enough to show the largest fade
    // limit, 1000000000 ms, without an exponent.
    const QString text = decimals < 0 ? QString::number(v, 'g', 12) : QString::number(v, 'f', decimals);
    return QString(text).replace(QLatin1Char('.'), QLatin1Char(','));
}
// Must format like German apart from the decimal sign, or the two halves of a message would name
// different limits.
QString Plain(double v, int decimals = -1) { return decimals < 0 ? QString::number(v, 'g', 12) : QString::number(v, 'f', decimals); }

// Bad input leaves by exception, so callers use the result without a check of their own.
Decimal DecimalOf(const QString &text, const char *what)
{
    const auto d = ParseDecimal(text.toStdString());
    if (!d)
        Bad(QStringLiteral("%1: '%2' ist keine Dezimalzahl (höchstens 9 Nachkommastellen)").arg(English(what), text),
            QStringLiteral("%1: '%2' is not a decimal number (at most 9 decimal places)").arg(English(what), text));
    return *d;
}

// The fallback is text and goes through the same parser as the user's input, so a default must
// itself be a valid decimal.
Decimal DecimalOption(const CommandLine &c, const char *option, const char *fallback)
{
    return DecimalOf(c.value(option, fallback), option);
}

// Both ends of the range are allowed. The fallback is returned without the range check, so it must
// lie in range itself.
int64_t WholeOption(const CommandLine &c, const char *option, int64_t low, int64_t high, int64_t fallback)
{
    if (!c.has(option))
        return fallback;
    const QString text = c.value(option);
    bool ok = false;
    // `ok` tells a real 0 from text that is no whole number or does not fit 64 bits, for which
    // toLongLong also returns 0.
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < low || v > high)
        Bad(QStringLiteral("%1: '%2' ist keine ganze Zahl von %3 bis %4").arg(English(option), text).arg(low).arg(high),
            QStringLiteral("%1: '%2' is not a whole number from %3 to %4").arg(English(option), text).arg(low).arg(high));
    return v;
}

[[noreturn]] void Range(const char *what, const QString &text, const QString &german, const QString &english)
{
    // One arg() call fills all places in a single pass, so a %1 or %3 typed by the user stays as
    // it is.
    Bad(QStringLiteral("%1 %2: %3").arg(English(what), text, german), QStringLiteral("%1 %2: %3").arg(English(what), text, english));
}

bool Positive(const Decimal &d) { return d.units > 0; }
// a < b, exactly.
bool Below(const Decimal &a, const Decimal &b)
{
    // Both numbers are brought to the larger count of places: 0.5 is 5 units at 1 place and 0.25
    // is 25 units at 2, so 50 is compared with 25. Nine places multiply 64-bit units by at most
    // 10^9, which 128 bits hold easily.
    const int places = std::max(a.places, b.places);
    auto scaled = [&](const Decimal &d) {
        __int128 v = d.units;
        for (int i = d.places; i < places; ++i)
            v *= 10;
        return v;
    };
    return scaled(a) < scaled(b);
}

// A frequency between 0 and half the rate, both excluded.
Decimal Frequency(const QString &text, const char *what, int32_t rate)
{
    const Decimal f = DecimalOf(text, what);
    // Half the rate is written as rate * 5 units at one decimal place, so an odd rate keeps its
    // half: 44101 Hz gives 220505 units, that is 22050.5 Hz.
    if (!Positive(f) || !Below(f, Decimal{int64_t(rate) * 5, 1}))
        Range(what, text, QStringLiteral("muss über 0 und unter %1 Hz liegen (der halben Abtastrate)").arg(German(rate / 2.0)),
              QStringLiteral("must be above 0 and below %1 Hz (half the rate)").arg(Plain(rate / 2.0)));
    return f;
}

// How the name says the samples are stored: .wav or .raw; standard output
// and devices, FIFOs and pipes of any name take WAV.
Container ContainerFor(const QString &name, const char *option, FILE *out)
{
    if (IsStream(name, fileno(out)) || name.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
        return Container::Wav;
    if (name.endsWith(QLatin1String(".raw"), Qt::CaseInsensitive))
        return Container::Raw;
    // Reached only by names with neither ending, such as a device path; an ordinary file without a
    // known ending goes on to the error.
    if (WrittenInto(name))
        return Container::Wav;
    Bad(QStringLiteral("%1 %2: nur WAV-Dateien (.wav), rohe Abtastwerte (.raw) oder - für die Standardausgabe")
            .arg(English(option), name),
        QStringLiteral("%1 %2: only WAV files (.wav), raw samples (.raw) or - for standard output").arg(English(option), name));
}

// The checked result of Plan. `target` is filled even for --play alone, where it is never opened.
struct SignalJob {
    SignalSettings settings;
    QString target;
    Container container = Container::Wav;
    QString inverseTarget; // none: no inverse filter
    Container inverseContainer = Container::Wav;
};

QString DefaultName(const SignalSettings &s, const QStringList &plain)
{
    switch (s.kind) {
    case Kind::Sine:
        return QStringLiteral("sine-%1hz.wav").arg(plain[0]);
    case Kind::ExpSweep:
    case Kind::LinearSweep:
        return QStringLiteral("sweep-%1-%2hz.wav").arg(plain[0], plain[1]);
    case Kind::WhiteNoise:
        return QStringLiteral("noise-white.wav");
    case Kind::PinkNoise:
        return QStringLiteral("noise-pink.wav");
    case Kind::Polarity:
        return QStringLiteral("polarity.wav");
    default:
        return QStringLiteral("channels.wav");
    }
}

// The order of the steps matters: the rate comes before the frequencies it limits, the kind before
// the default level, the length before the fade, and --dither before --seed.
SignalJob Plan(const CommandLine &c, FILE *out)
{
    // The command holds both words, so "signal sine" yields "sine".
    const QString kind = c.command.section(QLatin1Char(' '), 1);
    SignalJob job;
    SignalSettings &s = job.settings;
    s.rate = int32_t(WholeOption(c, "--rate", 8000, 192000, 48000));
    bool whole = false;
    // Text that is no number leaves `whole` false and is refused below together with numbers
    // outside the three sizes.
    s.bits = c.has("--bits") ? c.value("--bits").toInt(&whole) : 24;
    if (c.has("--bits") && (!whole || (s.bits != 16 && s.bits != 24 && s.bits != 32)))
        Range("--bits", c.value("--bits"), QStringLiteral("nur 16, 24 oder 32 (Gleitkomma)"), QStringLiteral("only 16, 24 or 32 (float)"));
    s.channels = int(WholeOption(c, "--channels", 1, 2, 2));

    if (kind == QLatin1String("sine")) {
        s.kind = Kind::Sine;
        // By now c.plain must hold the arguments of the kind: one for sine and noise, two for
        // sweep.
        s.frequency = Frequency(c.plain[0], "FREQ", s.rate);
        s.phase = DecimalOption(c, "--phase", "0");
        if (std::fabs(s.phase.approx()) > 1e6)
            Range("--phase", c.value("--phase"), QStringLiteral("außerhalb von -1000000..1000000 Grad"),
                  QStringLiteral("out of range -1000000..1000000 degrees"));
    } else if (kind == QLatin1String("sweep")) {
        s.kind = c.has("--linear") ? Kind::LinearSweep : Kind::ExpSweep;
        s.f1 = Frequency(c.plain[0], "F1", s.rate);
        s.f2 = Frequency(c.plain[1], "F2", s.rate);
        // The two Below calls compare by value, so equal frequencies are caught even if their
        // units and places differ, as 100 units at 0 places and 1000 at 1.
        if (s.f1 == s.f2 || (!Below(s.f1, s.f2) && !Below(s.f2, s.f1)))
            Bad(QStringLiteral("F1 und F2 müssen verschieden sein"), QStringLiteral("F1 and F2 must differ"));
        if (c.has("--inverse")) {
            if (s.kind == Kind::LinearSweep)
                Bad(QStringLiteral("--inverse gilt nur für den exponentiellen Sweep (ohne --linear)"),
                    QStringLiteral("--inverse applies to the exponential sweep only (without --linear)"));
            job.inverseTarget = c.value("--inverse");
            if (job.inverseTarget == QLatin1String("-"))
                Bad(QStringLiteral("--inverse braucht einen Dateinamen"), QStringLiteral("--inverse needs a file name"));
            job.inverseContainer = ContainerFor(job.inverseTarget, "--inverse", out);
        }
    } else if (kind == QLatin1String("noise")) {
        const QString colour = c.plain[0].toLower();
        if (colour != QLatin1String("white") && colour != QLatin1String("pink"))
            Bad(QStringLiteral("noise: '%1' ist weder white noch pink").arg(c.plain[0]),
                QStringLiteral("noise: '%1' is neither white nor pink").arg(c.plain[0]));
        s.kind = colour == QLatin1String("white") ? Kind::WhiteNoise : Kind::PinkNoise;
    } else if (kind == QLatin1String("polarity")) {
        s.kind = Kind::Polarity;
    } else {
        s.kind = Kind::Channels;
        if (s.channels != 2)
            Bad(QStringLiteral("channels braucht zwei Kanäle"), QStringLiteral("channels needs two channels"));
    }
    const bool noise = s.kind == Kind::WhiteNoise || s.kind == Kind::PinkNoise;

    s.seconds = DecimalOption(c, "--seconds", "1");
    // A million seconds exactly is still allowed, as only a limit strictly below the length is
    // refused.
    if (!Positive(s.seconds) || Below(Decimal{kMaxSecondsUnits, 0}, s.seconds))
        Range("--seconds", c.value("--seconds"), QStringLiteral("muss über 0 und höchstens %1 Sekunden sein").arg(kMaxSecondsUnits),
              QStringLiteral("must be above 0 and at most %1 seconds").arg(kMaxSecondsUnits));
    // A length above 0 can still be too short for a single frame, for instance 0.000001 s at 48000
    // Hz.
    if (FrameCount(s) < 1)
        Range("--seconds", c.value("--seconds"), QStringLiteral("ergibt keinen Abtastwert; mindestens 1/%1 Sekunde").arg(s.rate),
              QStringLiteral("makes no sample; at least 1/%1 of a second").arg(s.rate));
    // Noise is measured by its RMS level.
    const QByteArray defaultLevel = QByteArray::number(DefaultLevelDb(s.kind));
    s.level = DecimalOption(c, "--level", defaultLevel.constData());
    if (Below(Decimal{0, 0}, s.level) || Below(s.level, Decimal{-200, 0}))
        Range("--level", c.value("--level"), QStringLiteral("muss zwischen -200 und 0 dBFS liegen"),
              QStringLiteral("must be between -200 and 0 dBFS"));
    s.fadeMs = DecimalOption(c, "--fade", "0");
    // The length in milliseconds is the same decimal with its units times 1000: 1.5 s is 15 units
    // at 1 place and becomes 15000, that is 1500.0 ms. A fade as long as the whole signal is
    // allowed.
    if (s.fadeMs.units < 0 || Below(Decimal{s.seconds.units * 1000, s.seconds.places}, s.fadeMs))
        Range("--fade", c.value("--fade"),
              QStringLiteral("muss zwischen 0 und %1 ms liegen (der Länge des Signals)").arg(German(s.seconds.approx() * 1000)),
              QStringLiteral("must be between 0 and %1 ms (the signal's length)").arg(Plain(s.seconds.approx() * 1000)));
    s.dither = c.has("--dither");
    if (s.dither && s.bits == 32)
        Bad(QStringLiteral("--dither gilt nur für 16 und 24 Bit, nicht für Gleitkomma"),
            QStringLiteral("--dither applies to 16 and 24 bits only, not to floats"));
    if (c.has("--seed")) {
        // Only noise and dither draw on the seed, so elsewhere it is refused rather than silently
        // ignored.
        if (!noise && !s.dither)
            Bad(QStringLiteral("--seed gilt nur für noise und mit --dither"), QStringLiteral("--seed applies to noise and with --dither only"));
        bool ok = false;
        s.seed = c.value("--seed").toULongLong(&ok);
        if (!ok)
            Range("--seed", c.value("--seed"), QStringLiteral("ist keine ganze Zahl von 0 bis 18446744073709551615"),
                  QStringLiteral("is not a whole number from 0 to 18446744073709551615"));
    }
    // Noise is left out here because its level is an RMS value that does not give the peak;
    // RunSignal checks it with the dither step added.
    if (s.dither && !noise) {
        // Dither must not carry a full-scale peak past full scale.
        const double full = double((int64_t(1) << (s.bits - 1)) - 1);
        // The level that leaves one step free below the largest sample value. For 16 bits that is
        // 32766 / 32767, about -0.000265 dB.
        const double room = 20 * std::log10((full - 1) / full);
        // The level named in the message is rounded down to four decimals, so that it passes this
        // check when typed in: -0.000265 becomes -0.0003.
        if (s.level.approx() > room)
            Bad(QStringLiteral("--level %1 mit --dither: das Rauschen des Ditherns überschritte den Vollausschlag; höchstens %2 dBFS")
                    .arg(c.value("--level", defaultLevel.constData()), German(std::floor(room * 1e4) / 1e4)),
                QStringLiteral("--level %1 with --dither: the dither would pass full scale; at most %2 dBFS")
                    .arg(c.value("--level", defaultLevel.constData()), Plain(std::floor(room * 1e4) / 1e4)));
    }

    job.target = c.has("-o") ? c.value("-o") : DefaultName(s, c.plain);
    job.container = ContainerFor(job.target, "-o", out);
    // Both files are written in the same run, so sharing one would make the filter replace the
    // signal.
    if (!job.inverseTarget.isEmpty() && SameFile(job.inverseTarget, job.target))
        Bad(QStringLiteral("--inverse %1 und -o %2 nennen dieselbe Datei; das inverse Filter braucht eine eigene")
                .arg(job.inverseTarget, job.target),
            QStringLiteral("--inverse %1 and -o %2 name the same file; the inverse filter needs one of its own")
                .arg(job.inverseTarget, job.target));
    return job;
}

// Renders `frames` frames block by block into the destination (and the
// player), in order. With more than one worker, each renders every n-th block
// (render(worker, first, count, block) must be safe for different workers at
// once) into a ring of blocks while this thread writes the finished ones:
// memory stays a few blocks whatever the length.
//
// With `finish`, the workers' blocks are a first step of `slotFrameBytes` a
// frame, which this thread turns into the samples before writing them.
template <typename RenderBlock, typename Finish = std::nullptr_t>
void Stream(Destination *out, int64_t frames, int frameBytes, int workers, RenderBlock render, Progress &progress,
            int64_t &done, int64_t total, AudioOutput *player, const PcmFormat &format, int slotFrameBytes = 0,
            Finish finish = nullptr)
{
    // Rounds up, so the last block may be short: 100000 frames make 2 blocks, of 65536 and 34464
    // frames.
    const int64_t blocks = (frames + kBlockFrames - 1) / kBlockFrames;
    auto countOf = [&](int64_t b) { return int32_t(std::min<int64_t>(kBlockFrames, frames - b * kBlockFrames)); };
    // Runs on the calling thread only, so the destination, player, progress and `done` need no
    // lock. `done` belongs to the caller and keeps counting across several Stream calls.
    auto consume = [&](int64_t b, const char *block) {
        const int32_t count = countOf(b);
        if (out)
            out->write(block, qint64(count) * frameBytes);
        if (player)
            player->playPcm(format, block, count);
        done += count;
        progress.at(done, total);
    };
    // Known at compile time, so that `finish` is not called at all when it is a null pointer.
    constexpr bool twoSteps = !std::is_same_v<Finish, std::nullptr_t>;
    const size_t blockBytes = size_t(kBlockFrames) * size_t(twoSteps ? slotFrameBytes : frameBytes);
    std::vector<char> samples(twoSteps ? size_t(kBlockFrames) * size_t(frameBytes) : 0);
    auto take = [&](int64_t b, const char *slot) {
        if constexpr (twoSteps) {
            finish(b * kBlockFrames, countOf(b), slot, samples.data());
            consume(b, samples.data());
        } else {
            consume(b, slot);
        }
    };
    // A single block gains nothing from threads. Two-step jobs with more blocks go on to the ring
    // even with one worker, since that worker can render the next block while this thread finishes
    // the last.
    if ((workers <= 1 && !twoSteps) || blocks < 2) {
        std::vector<char> block(blockBytes);
        for (int64_t b = 0; b < blocks; ++b) {
            render(0, b * kBlockFrames, countOf(b), block.data());
            take(b, block.data());
        }
        return;
    }
    // Slot b % ringSize holds block b once `ready[slot] == b`; a worker waits
    // until the writer has taken the block that held its slot before.
    const int ringSize = 2 * workers;
    std::vector<std::vector<char>> ring(static_cast<size_t>(ringSize), std::vector<char>(blockBytes));
    // No block has the number -1, so a slot never filled cannot pass for block 0.
    std::vector<int64_t> ready(size_t(ringSize), -1);
    int64_t written = 0; // blocks taken by the writer
    bool stop = false;
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            // The blocks are dealt out in a fixed pattern: with 4 workers, worker 1 renders 1, 5,
            // 9 and so on, always in rising order.
            for (int64_t b = w; b < blocks; b += workers) {
                const size_t slot = size_t(b % ringSize);
                {
                    std::unique_lock lock(mutex);
                    // With 8 slots, block 8 shares slot 0 with block 0 and may start once
                    // `written` is 1.
                    changed.wait(lock, [&] { return stop || b - written < ringSize; });
                    if (stop)
                        return;
                }
                try {
                    // Runs without the lock, as the slot belongs to this worker until `ready`
                    // names the block. An exception must not leave the thread function, which
                    // would end the program, so it is stored for the writer.
                    render(w, b * kBlockFrames, countOf(b), ring[slot].data());
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!failure)
                        failure = std::current_exception();
                    stop = true;
                    changed.notify_all();
                    return;
                }
                std::lock_guard lock(mutex);
                ready[slot] = b;
                changed.notify_all();
            }
        });
    // Sets `stop` under the lock before joining, because a worker waiting for a free slot would
    // otherwise never wake and join() would hang.
    auto joinWorkers = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
            changed.notify_all();
        }
        for (std::thread &t : threads)
            t.join();
    };
    try {
        for (int64_t b = 0; b < blocks; ++b) {
            const size_t slot = size_t(b % ringSize);
            {
                std::unique_lock lock(mutex);
                // A failure wins over a finished block, so writing ends at the next block once any
                // worker has failed.
                changed.wait(lock, [&] { return failure || ready[slot] == b; });
                if (failure)
                    std::rethrow_exception(failure);
            }
            // Read without the lock: no worker touches the slot until `written` has been raised,
            // which therefore must come after this call.
            take(b, ring[slot].data());
            std::lock_guard lock(mutex);
            ++written;
            changed.notify_all();
        }
    } catch (...) {
        // The threads use this function's local variables, and destroying a thread not yet joined
        // ends the program, so they are joined before the exception goes on.
        joinWorkers();
        throw;
    }
    joinWorkers();
}

} // namespace

// Returns 0, or 1 if the player did not play the whole signal; other failures leave as exceptions.
int RunSignal(const CommandLine &c, const RenderIo &io)
{
    const SignalJob job = Plan(c, io.out);
    const SignalSettings &s = job.settings;

    // Noise that would pass full scale is refused with the level that fits.
    // Where the bound says nothing, a file is written in one pass and thrown
    // away if a sample would pass; what goes out at once (standard output,
    // devices, FIFOs, the sound card) is measured first.
    const bool noise = s.kind == Kind::WhiteNoise || s.kind == Kind::PinkNoise;
    // The most that dither may add to a peak, as a fraction of full scale: 1 / 32767 for 16 bits,
    // and nothing for floats or without --dither.
    const double step = s.bits == 32 || !s.dither ? 0.0 : 1.0 / double((int64_t(1) << (s.bits - 1)) - 1);
    auto refuse = [&](double peak) {
        // The fitting level comes in hundredths of a dB, so -1234 is shown as -12.34.
        const double fits = double(NoiseLevelThatFits(s, peak)) / 100;
        Bad(QStringLiteral("--level %1: das Rauschen überschritte den Vollausschlag; bei höchstens %2 dBFS passt es")
                .arg(c.value("--level", QByteArray::number(kDefaultNoiseLevelDb).constData()), German(fits, 2)),
            QStringLiteral("--level %1: the noise would pass full scale; it fits at %2 dBFS or below")
                .arg(c.value("--level", QByteArray::number(kDefaultNoiseLevelDb).constData()), Plain(fits, 2)));
    };
    // The bound is the cheap test: if it fits together with the dither step, the noise is not
    // measured beforehand.
    if (noise && NoisePeakBound(s) + step > 1) {
        const bool regular = !IsStream(job.target, fileno(io.out)) && !WrittenInto(job.target);
        if (!regular || c.has("--play")) {
            // Samples that have gone out cannot be taken back, so the real peak is worked out
            // before the first one leaves.
            const double peak = NoisePeak(s);
            if (peak + step > 1)
                refuse(peak);
        }
    }

    AudioOutput *player = nullptr;
    if (c.has("--play")) {
        // Settled before the destination is opened, so a missing sound output leaves no file
        // behind.
        player = io.audio ? io.audio() : nullptr;
        if (!player)
            throw WorkError{QStringLiteral("--play: keine Tonausgabe (das Tonmodul fehlt)"),
                            QStringLiteral("--play: no sound output (the sound module is missing)")};
        player->setVolume(65535, 65535); // the level is the signal's own
    }

    // Noise runs through its filter in order: one worker. The exact signals
    // render any block on its own: one worker per processor, up to four.
    const int workers = noise ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    std::vector<std::unique_ptr<Renderer>> renderers;
    // Each worker gets a Renderer of its own, so no two of them call render on the same object at
    // once.
    for (int w = 0; w < workers; ++w)
        renderers.push_back(std::make_unique<Renderer>(s));
    const int64_t frames = renderers[0]->frames();
    const StreamFormat format{s.rate, s.channels, s.bits};
    const PcmFormat pcm{s.rate, s.channels, s.bits == 16 ? PcmEncoding::S16 : s.bits == 24 ? PcmEncoding::S24 : PcmEncoding::Float32};
    const int frameBytes = s.channels * BytesPerSample(s);
    Progress progress(io.err, io.progressDelayMs);
    int64_t done = 0;
    // The inverse filter has as many frames as the signal, so the progress runs over twice the
    // number.
    const int64_t total = frames * (job.inverseTarget.isEmpty() ? 1 : 2);

    // --play alone plays and writes nothing; -o writes too.
    std::optional<Destination> out;
    if (c.has("-o") || !player) {
        out.emplace(job.target, io.out);
        out->open();
        // The frame count is known beforehand, so the header is complete at once and nothing has
        // to be rewritten later, which a pipe would not allow.
        const std::string header = FileHeader(format, frames, job.container);
        out->write(header.data(), qint64(header.size()));
    }
    Destination *to = out ? &*out : nullptr;
    try {
        if (noise) // the filter on a worker, rounding and writing here
            Stream(
                to, frames, frameBytes, 1,
                [&](int, int64_t first, int32_t count, char *slot) {
                    // A slot holds one double a frame whatever the channel count; encodeNoise
                    // makes the full frames from it. With two or more blocks both run at the same
                    // time on this one Renderer, so neither may change what the other uses.
                    renderers[0]->renderNoiseValues(first, count, reinterpret_cast<double *>(slot));
                },
                progress, done, total, player, pcm, int(sizeof(double)),
                [&](int64_t first, int32_t count, const char *slot, char *block) {
                    renderers[0]->encodeNoise(first, count, reinterpret_cast<const double *>(slot), block);
                });
        else
            Stream(to, frames, frameBytes, workers,
                   [&](int w, int64_t first, int32_t count, char *block) { renderers[size_t(w)]->render(first, count, block); },
                   progress, done, total, player, pcm);
    } catch (const NoiseClipped &) {
        refuse(NoisePeak(s)); // the file is not committed: nothing is left of it
    }
    if (out) {
        const std::string trailer = FileTrailer(format, frames, job.container);
        out->write(trailer.data(), qint64(trailer.size()));
        out->commit();
    }

    if (!job.inverseTarget.isEmpty()) {
        // Written even when --play alone leaves the signal itself unwritten. If this part fails, a
        // signal file committed above stays in place.
        InverseFilter inverse(s);
        const StreamFormat mono{s.rate, 1, 32};
        Destination file(job.inverseTarget, io.out);
        file.open();
        const std::string h = FileHeader(mono, frames, job.inverseContainer);
        file.write(h.data(), qint64(h.size()));
        // Mono 32-bit floats make 4 bytes a frame, whatever --bits and --channels say. The filter
        // is not played, so `pcm` goes unused here.
        Stream(&file, frames, 4, 1,
               [&](int, int64_t first, int32_t count, char *block) { inverse.render(first, count, reinterpret_cast<float *>(block)); },
               progress, done, total, nullptr, pcm);
        file.commit();
    }
    // Asked last, so files already committed are kept even when the exit status is 1.
    if (player && !player->playedWhole()) {
        std::fprintf(io.err, "quenlo-render: Das Signal konnte nicht ganz abgespielt werden (the signal could not be played whole)\n");
        return 1;
    }
    return 0;
}
