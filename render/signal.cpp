// quenlo-render signal: test signals for engineers (sine, sweep with its
// inverse filter, white and pink noise, polarity pulses, the channel check)
// with correctly rounded samples, as WAV/RF64 or raw samples.

#include "render/command.h"
#include "testsignal/testsignal.h"
#include "testsignal/wavformat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace renderkit {

namespace {

using namespace testsignal;

constexpr int64_t kMaxSecondsUnits = 1000000; // a million seconds, eleven and a half days

const Quantity kRate{"--rate", "", "", true}, kChannels{"--channels", "", "", true};

// The one way command line text becomes a decimal. The error names the argument in `what`, so the
// same function serves options and plain arguments such as FREQ.
testsignal::Decimal DecimalOf(const std::string &text, const char *what)
{
    const auto d = ParseDecimal(text);
    if (!d)
        Bad(std::string(what) + ": '" + text + "' ist keine Dezimalzahl (höchstens 9 Nachkommastellen)",
            std::string(what) + ": '" + text + "' is not a decimal number (at most 9 decimal places)");
    // Bad throws, so the optional holds a value here.
    return *d;
}

// The fallback takes the same road as typed text, so a default must itself be a decimal with at
// most 9 places. The computed fade default in ReadCommon depends on this.
testsignal::Decimal DecimalOption(const CommandLine &c, const char *option, const std::string &fallback)
{
    return DecimalOf(c.value(option, fallback), option);
}

[[noreturn]] void Range(const char *what, const std::string &text, const std::string &german, const std::string &english)
{
    Bad(std::string(what) + " " + text + ": " + german, std::string(what) + " " + text + ": " + english);
}

// The sign sits in the units alone; the places only scale, so they need no look.
bool Positive(const testsignal::Decimal &d) { return d.units > 0; }

// The decimal as the sweep's note writes it: a point, no trailing zeros.
std::string DecimalText(const testsignal::Decimal &d)
{
    // The digits are built from the magnitude and the sign goes back on at the end. With units -50
    // and places 3, "50" becomes "0050", then "0.050", then "0.05", and the result is "-0.05".
    std::string digits = std::to_string(d.units < 0 ? -d.units : d.units);
    if (d.places > 0) {
        // Pads so that at least one digit stands before the point; without it the insert position
        // below would fall before the start of the string.
        if (int(digits.size()) <= d.places)
            digits.insert(0, size_t(d.places + 1 - int(digits.size())), '0');
        digits.insert(digits.size() - size_t(d.places), 1, '.');
        // Stops at the point at the latest, so zeros of the whole part survive: units 20000 with 3
        // places go from "20.000" to "20." and, with the point dropped below, to "20".
        while (digits.back() == '0')
            digits.pop_back();
        if (digits.back() == '.')
            digits.pop_back();
    }
    return (d.units < 0 ? "-" : "") + digits;
}

// round(ms · rate / 1000), halves to even.
int64_t FramesOfMs(const testsignal::Decimal &ms, int32_t rate)
{
    // Works on a fraction of whole numbers, 128 bits wide because units times rate can pass 64
    // bits. At 44100 Hz, 5 ms is 220500/1000 = 220 remainder 500, a tie on an even number, so 220;
    // 15 ms is 661.5, a tie on an odd number, so 662. The value must not be negative, since the
    // tie test expects a remainder of zero or more; the caller refuses negative silence before
    // this.
    __int128 den = 1000;
    for (int i = 0; i < ms.places; ++i)
        den *= 10;
    const __int128 num = __int128(ms.units) * rate;
    __int128 q = num / den;
    const __int128 r = num - q * den;
    if (2 * r > den || (2 * r == den && (q & 1)))
        ++q;
    return int64_t(q);
}

constexpr int64_t kMaxSilenceMs = 600000; // ten minutes
// a < b, exactly.
bool Below(const testsignal::Decimal &a, const testsignal::Decimal &b)
{
    // Both values are raised to the larger number of places and compared as whole numbers, so no
    // binary rounding can move a limit. For 0.2 and 0.15 that compares 20 with 15. Scaling only
    // ever goes up, so no digit is lost.
    const int places = std::max(a.places, b.places);
    auto scaled = [&](const testsignal::Decimal &d) {
        __int128 v = d.units;
        for (int i = d.places; i < places; ++i)
            v *= 10;
        return v;
    };
    return scaled(a) < scaled(b);
}

// A frequency between 0 and half the rate, both excluded.
testsignal::Decimal Frequency(const std::string &text, const char *what, int32_t rate)
{
    const testsignal::Decimal f = DecimalOf(text, what);
    // Half the rate is written as five times the rate with one decimal place, which stays exact
    // for odd rates too: 11025 gives 55125 with one place, 5512.5 Hz. Half the rate itself is
    // refused: 24000 Hz does not pass at 48000.
    if (!Positive(f) || !Below(f, testsignal::Decimal{int64_t(rate) * 5, 1}))
        Range(what, text, "muss über 0 und unter " + German(G12(rate / 2.0)) + " Hz liegen (der halben Abtastrate)",
              "must be above 0 and below " + G12(rate / 2.0) + " Hz (half the rate)");
    return f;
}

// How the name says the samples are stored: .wav or .raw; standard output
// and devices, FIFOs and pipes of any name take WAV.
Container ContainerFor(const std::string &name, const char *option, FILE *out)
{
    if (IsStream(name, fileno(out)) || EndsWithNoCase(name, ".wav"))
        return Container::Wav;
    // The ending is looked at before the kind of file, so a FIFO whose name ends in .raw gets raw
    // samples; WrittenInto below only decides for names with neither ending.
    if (EndsWithNoCase(name, ".raw"))
        return Container::Raw;
    if (WrittenInto(name))
        return Container::Wav;
    // What gets here is a regular file or a name that does not exist yet, with an ending that does
    // not say how to store the samples.
    Bad(std::string(option) + " " + name + ": nur WAV-Dateien (.wav), rohe Abtastwerte (.raw) oder - für die Standardausgabe",
        std::string(option) + " " + name + ": only WAV files (.wav), raw samples (.raw) or - for standard output");
}

// Needs the final s.kind, after --linear and the noise colour have been applied. The frequencies
// go in as typed, so `signal sine 440` gives sine-440hz.wav. The sine and sweep cases index
// `plain` unchecked and rely on their arguments being there.
std::string DefaultName(const SignalSettings &s, const std::vector<std::string> &plain)
{
    switch (s.kind) {
    case Kind::Sine:
        return "sine-" + plain[0] + "hz.wav";
    case Kind::ExpSweep:
    case Kind::LinearSweep:
        return "sweep-" + plain[0] + "-" + plain[1] + "hz.wav";
    case Kind::WhiteNoise:
        return "noise-white.wav";
    case Kind::PinkNoise:
        return "noise-pink.wav";
    case Kind::Polarity:
        return "polarity.wav";
    default:
        return "channels.wav";
    }
}

// The settings every kind shares, after the kind's own.
void ReadCommon(const CommandLine &c, SignalSettings &s)
{
    // Kind, rate and bits must be set before this call: the frame count, the default level, the
    // default fade and the dither limit are worked out from them.
    const bool noise = s.kind == Kind::WhiteNoise || s.kind == Kind::PinkNoise;
    s.seconds = DecimalOption(c, "--seconds", "1");
    // Below(limit, value) reads as "value is over the limit", so the limit itself is allowed. The
    // range checks further down use the same turn.
    if (!Positive(s.seconds) || Below(testsignal::Decimal{kMaxSecondsUnits, 0}, s.seconds))
        Range("--seconds", c.value("--seconds"), "muss über 0 und höchstens " + Num(kMaxSecondsUnits) + " Sekunden sein",
              "must be above 0 and at most " + Num(kMaxSecondsUnits) + " seconds");
    // A positive length can still be too short for a single sample, so the frame count is tested
    // as well as the seconds.
    if (FrameCount(s) < 1)
        Range("--seconds", c.value("--seconds"), "ergibt keinen Abtastwert; mindestens 1/" + Num(s.rate) + " Sekunde",
              "makes no sample; at least 1/" + Num(s.rate) + " of a second");
    // Noise is measured by its RMS level.
    const std::string defaultLevel = Num(DefaultLevelDb(s.kind));
    s.level = DecimalOption(c, "--level", defaultLevel);
    if (Below(testsignal::Decimal{0, 0}, s.level) || Below(s.level, testsignal::Decimal{-200, 0}))
        Range("--level", c.value("--level"), "muss zwischen -200 und 0 dBFS liegen", "must be between -200 and 0 dBFS");
    // A sweep fades by default, as a measurement wants: 50 ms, a quarter of
    // a shorter sweep.
    std::string defaultFade = "0";
    // A quarter of the length in milliseconds is seconds times 250, done on the units so that it
    // stays exact: 0.1 s is 1 with one place, which gives 250 with one place, or "25". The two
    // rules meet at 0.2 s, where a quarter is just 50 ms.
    if (s.kind == Kind::ExpSweep || s.kind == Kind::LinearSweep)
        defaultFade = Below(s.seconds, testsignal::Decimal{2, 1}) ? DecimalText({s.seconds.units * 250, s.seconds.places})
                                                                  : std::string("50");
    s.fadeMs = DecimalOption(c, "--fade", defaultFade);
    // Seconds become milliseconds by multiplying the units by 1000 and keeping the places: 1.5 s
    // is 15000 with one place, 1500 ms. A fade as long as the whole signal is still accepted.
    if (s.fadeMs.units < 0 || Below(testsignal::Decimal{s.seconds.units * 1000, s.seconds.places}, s.fadeMs))
        Range("--fade", c.value("--fade"),
              "muss zwischen 0 und " + German(G12(s.seconds.approx() * 1000)) + " ms liegen (der Länge des Signals)",
              "must be between 0 and " + G12(s.seconds.approx() * 1000) + " ms (the signal's length)");
    s.dither = c.has("--dither");
    if (s.dither && s.bits == 32)
        Bad("--dither gilt nur für 16 und 24 Bit, nicht für Gleitkomma", "--dither applies to 16 and 24 bits only, not to floats");
    // A seed that nothing would use is refused rather than ignored. Without the option s.seed
    // keeps the default from SignalSettings.
    if (c.has("--seed")) {
        if (!noise && !s.dither)
            Bad("--seed gilt nur für noise und mit --dither", "--seed applies to noise and with --dither only");
        if (!ParseUnsigned(c.value("--seed"), s.seed))
            Range("--seed", c.value("--seed"), "ist keine ganze Zahl von 0 bis 18446744073709551615",
                  "is not a whole number from 0 to 18446744073709551615");
    }
    // Noise is left out here because PlanSignal makes the same allowance for it through `step`,
    // measured against the noise's peak instead of its level.
    if (s.dither && !noise) {
        // Dither must not carry a full-scale peak past full scale.
        const double full = double((int64_t(1) << (s.bits - 1)) - 1);
        // The level one step below full scale, in dB. For 16 bits full is 32767 and room is about
        // -0.000265 dB, so --level 0 with --dither is refused. The message rounds down to four
        // places, here -0.0003, so that the level it suggests passes this check.
        const double room = 20 * std::log10((full - 1) / full);
        if (s.level.approx() > room)
            Bad("--level " + c.value("--level", defaultLevel)
                    + " mit --dither: das Rauschen des Ditherns überschritte den Vollausschlag; höchstens "
                    + German(G12(std::floor(room * 1e4) / 1e4)) + " dBFS",
                "--level " + c.value("--level", defaultLevel) + " with --dither: the dither would pass full scale; at most "
                    + G12(std::floor(room * 1e4) / 1e4) + " dBFS");
    }
}

// Turns a checked command line into a Job: settings first, then the target and its container, then
// the file header and the callbacks that produce the blocks. Bad combinations throw from here,
// before any file is described. The signal's samples are made later, when the callbacks run; only
// noise may be run through here beforehand, to measure its peak. The callbacks outlive this call,
// so they capture by value or through shared pointers.
Job PlanSignal(const CommandLine &c, FILE *out, Kind kind)
{
    SignalSettings s;
    s.kind = kind;
    // Read before the switch, because Frequency checks each frequency against half of this rate.
    s.rate = int32_t(WholeOption(c, kRate, 8000, 192000, 48000));
    if (c.has("--bits")) {
        int64_t bits = 0;
        if (!ParseWhole(c.value("--bits"), bits) || (bits != 16 && bits != 24 && bits != 32))
            Range("--bits", c.value("--bits"), "nur 16, 24 oder 32 (Gleitkomma)", "only 16, 24 or 32 (float)");
        s.bits = int(bits);
    }
    s.channels = int(WholeOption(c, kChannels, 1, 2, 2));

    std::string inverseTarget; // none: no inverse filter
    Container inverseContainer = Container::Wav;
    // Switches on the kind the command passed in, while the cases may change s.kind. Code after
    // the switch must therefore look at s.kind, never at `kind`.
    switch (kind) {
    case Kind::Sine:
        s.frequency = Frequency(c.plain[0], "FREQ", s.rate);
        s.phase = DecimalOption(c, "--phase", "0");
        if (std::fabs(s.phase.approx()) > 1e6)
            Range("--phase", c.value("--phase"), "außerhalb von -1000000..1000000 Grad", "out of range -1000000..1000000 degrees");
        break;
    case Kind::ExpSweep:
        // Comes first in this case because the --inverse check below, the defaults in ReadCommon
        // and the default file name all depend on which sweep it is.
        s.kind = c.has("--linear") ? Kind::LinearSweep : Kind::ExpSweep;
        s.f1 = Frequency(c.plain[0], "F1", s.rate);
        s.f2 = Frequency(c.plain[1], "F2", s.rate);
        // A sweep may run downwards, so only equal frequencies are refused. Neither being below
        // the other means equal in value even where units and places differ, as with {100, 0} and
        // {1000, 1}.
        if (s.f1 == s.f2 || (!Below(s.f1, s.f2) && !Below(s.f2, s.f1)))
            Bad("F1 und F2 müssen verschieden sein", "F1 and F2 must differ");
        if (c.has("--inverse")) {
            if (s.kind == Kind::LinearSweep)
                Bad("--inverse gilt nur für den exponentiellen Sweep (ohne --linear)",
                    "--inverse applies to the exponential sweep only (without --linear)");
            inverseTarget = c.value("--inverse");
            // Asked before ContainerFor, which takes standard output as WAV and would let it
            // through.
            if (inverseTarget == "-")
                Bad("--inverse braucht einen Dateinamen", "--inverse needs a file name");
            inverseContainer = ContainerFor(inverseTarget, "--inverse", out);
        }
        break;
    case Kind::WhiteNoise: {
        const std::string colour = Lower(c.plain[0]);
        if (colour != "white" && colour != "pink")
            Bad("noise: '" + c.plain[0] + "' ist weder white noch pink", "noise: '" + c.plain[0] + "' is neither white nor pink");
        // The noise command always arrives as WhiteNoise; its argument, in upper or lower case,
        // settles the colour here.
        s.kind = colour == "white" ? Kind::WhiteNoise : Kind::PinkNoise;
        // Pink noise in a band, its RMS there the level.
        if (c.has("--from") || c.has("--to")) {
            if (s.kind != Kind::PinkNoise)
                Bad("--from und --to gelten nur für rosa Rauschen (pink)", "--from and --to apply to pink noise only");
            if (!c.has("--from") || !c.has("--to"))
                Bad("Ein Band braucht --from und --to", "a band needs --from and --to");
            // Both edges have to lie above 0 and below half the rate, and the check after them
            // also refuses a band of zero width.
            s.bandLow = Frequency(c.value("--from"), "--from", s.rate);
            s.bandHigh = Frequency(c.value("--to"), "--to", s.rate);
            if (!Below(s.bandLow, s.bandHigh))
                Bad("--from muss unter --to liegen", "--from must be below --to");
        }
        break;
    }
    case Kind::Channels:
        if (s.channels != 2)
            Bad("channels braucht zwei Kanäle", "channels needs two channels");
        break;
    default:
        break;
    }
    // Has to follow the switch, since it reads the final s.kind.
    ReadCommon(c, s);
    const bool sweep = s.kind == Kind::ExpSweep || s.kind == Kind::LinearSweep;
    // A sweep is followed by silence, for the room's decay: 1 s by default.
    testsignal::Decimal silence{0, 0};
    // Other kinds keep a silence of 0, which adds no frames below.
    if (sweep) {
        silence = DecimalOption(c, "--silence", "1000");
        if (silence.units < 0 || Below(testsignal::Decimal{kMaxSilenceMs, 0}, silence))
            Range("--silence", c.value("--silence"), "muss zwischen 0 und " + Num(kMaxSilenceMs) + " ms liegen",
                  "must be between 0 and " + Num(kMaxSilenceMs) + " ms");
    }

    // On one channel only, or (noise) a noise of its own on each.
    int only = -1; // -1: both
    if (c.has("--channel")) {
        const std::string which = Lower(c.value("--channel"));
        if (which != "both" && which != "left" && which != "right")
            Range("--channel", c.value("--channel"), "nur left, right oder both", "only left, right or both");
        // "both" gives -1, the same as leaving the option out, so it is also accepted with a
        // single channel.
        only = which == "left" ? 0 : which == "right" ? 1 : -1;
    }
    // Only the noise command lists this option. The branch for the exact signals further down
    // counts on that, as it never uses a second renderer for the right channel.
    const bool uncorrelated = c.has("--uncorrelated");
    if ((only >= 0 || uncorrelated) && s.channels != 2)
        Bad(std::string(uncorrelated ? "--uncorrelated" : "--channel") + " braucht zwei Kanäle",
            std::string(uncorrelated ? "--uncorrelated" : "--channel") + " needs two channels");
    if (uncorrelated && only >= 0)
        Bad("--uncorrelated und --channel " + c.value("--channel") + " schließen einander aus",
            "--uncorrelated and --channel " + c.value("--channel") + " exclude each other");
    // From here on `s` describes the file with its two channels and `mono` what the renderers
    // make. Without spreading the two are the same and the renderer fills all channels itself.
    const bool spread = only >= 0 || uncorrelated; // rendered in mono, placed here
    SignalSettings mono = s;
    if (spread)
        mono.channels = 1;
    // The right channel's noise is the next seed's.
    SignalSettings right = mono;
    // The right channel of seed 7 is therefore the left channel of seed 8. Used only with
    // --uncorrelated.
    right.seed = s.seed + 1;

    const std::string target = c.value("-o", DefaultName(s, c.plain));
    const Container container = ContainerFor(target, "-o", out);
    if (!inverseTarget.empty() && SameFile(inverseTarget, target))
        Bad("--inverse " + inverseTarget + " und -o " + target
                + " nennen dieselbe Datei; das inverse Filter braucht eine eigene",
            "--inverse " + inverseTarget + " and -o " + target + " name the same file; the inverse filter needs one of its own");

    // Noise that would pass full scale is refused with the level that fits.
    // Where the bound says nothing, a file is written in one pass and thrown
    // away if a sample would pass; what goes out at once (standard output,
    // devices, FIFOs, the sound card) is measured first.
    const bool noise = s.kind == Kind::WhiteNoise || s.kind == Kind::PinkNoise;
    // One quantisation step as a fraction of full scale, 1/32767 for 16 bits, kept free above the
    // noise for the dither. Floats and undithered samples need no such room.
    const double step = s.bits == 32 || !s.dither ? 0.0 : 1.0 / double((int64_t(1) << (s.bits - 1)) - 1);
    const std::string level = c.value("--level", Num(kDefaultNoiseLevelDb));
    // Captures copies of the settings because the finish callback calls it long after PlanSignal
    // has returned. Two independent noises have different peaks, so the higher one counts.
    auto peakOf = [mono, right, uncorrelated] {
        return uncorrelated ? std::max(NoisePeak(mono), NoisePeak(right)) : NoisePeak(mono);
    };
    // Always throws. NoiseLevelThatFits counts in hundredths of a dB, so -1234 is shown as -12.34
    // dBFS.
    auto refuse = [s, level](double peak) {
        const double fits = double(NoiseLevelThatFits(s, peak)) / 100;
        Bad("--level " + level + ": das Rauschen überschritte den Vollausschlag; bei höchstens " + German(Fixed(fits, 2))
                + " dBFS passt es",
            "--level " + level + ": the noise would pass full scale; it fits at " + Fixed(fits, 2) + " dBFS or below");
    };
    if (noise && NoisePeakBound(s) + step > 1) {
        const bool regular = !IsStream(target, fileno(out)) && !WrittenInto(target);
        // A regular file that is not played skips the measuring pass; the finish callback below
        // then catches a sample past full scale while writing.
        if (!regular || c.has("--play")) {
            const double peak = peakOf();
            if (peak + step > 1)
                refuse(peak);
        }
    }

    // Noise runs through its filter in order: one worker. The exact signals
    // render any block on its own: one worker per processor, up to four.
    const int workers = noise ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    // Shared, because the callbacks are copied along with the Job and the unique pointers inside
    // cannot be. There is one renderer for each worker, so no two workers touch the same one.
    auto renderers = std::make_shared<std::vector<std::unique_ptr<Renderer>>>();
    for (int w = 0; w < workers; ++w)
        renderers->push_back(std::make_unique<Renderer>(mono));
    // Noise has a single worker, so this one lands at index 1: index 0 is the left channel and
    // index 1 the right, as the noise callbacks expect.
    if (uncorrelated)
        renderers->push_back(std::make_unique<Renderer>(right));
    // Without the silence, which is added only to the file's length: a 1 s sweep at 48000 Hz with
    // 1000 ms of silence has 48000 signal frames and 96000 in the file.
    const int64_t signalFrames = (*renderers)[0]->frames();
    const int64_t frames = signalFrames + FramesOfMs(silence, s.rate);
    const StreamFormat format{s.rate, s.channels, s.bits};
    // A sweep's file says what it is, for the analysis of its recording.
    std::string note;
    // Raw samples have no header to carry the note. The numbers are written from the parsed
    // decimals, so 100.0 and 100 read the same.
    if (sweep && container == Container::Wav)
        note = SweepChunk({s.kind == Kind::ExpSweep, DecimalText(s.f1), DecimalText(s.f2), DecimalText(s.seconds),
                           DecimalText(s.fadeMs), DecimalText(silence)});

    Job job;
    job.format = PcmFormat{s.rate, s.channels,
                           s.bits == 16 ? PcmEncoding::S16 : s.bits == 24 ? PcmEncoding::S24 : PcmEncoding::Float32};
    job.volume = 65535; // the level is the signal's own
    job.soundGerman = "Das Signal";
    job.soundEnglish = "the signal";
    JobFile file;
    file.target = target;
    // The header is built from the total length including silence, so the number of frames must be
    // final before the first block is made.
    file.header = FileHeader(format, frames, container, note);
    file.trailer = FileTrailer(format, frames, container);
    file.frames.frames = frames;
    // Counts the file's channels, not those of `mono`: a 16-bit stereo frame has 4 bytes even when
    // the renderer makes one channel.
    file.frames.frameBytes = s.channels * BytesPerSample(s);
    // Must match the renderers made above, because the render callback uses the worker's number as
    // an index. It is at least 1, as the clamp also lifts an unknown processor count of 0.
    file.frames.workers = workers;
    const int bytes = BytesPerSample(s);
    // A mono block placed in its channel (or channels), the other silent.
    auto place = [bytes, only](const char *left, const char *rightSamples, int32_t count, char *block) {
        // Writes two-channel frames in every case, which holds because spreading is refused unless
        // the file has two channels.
        for (int32_t i = 0; i < count; ++i) {
            char *frame = block + int64_t(i) * 2 * bytes;
            for (int channel = 0; channel < 2; ++channel) {
                // With right samples given, each channel takes its own. Otherwise only the chosen
                // channel gets the mono sample and the other has no source, which is written as
                // zero bytes.
                const char *from = rightSamples ? (channel == 0 ? left : rightSamples) : channel == only ? left : nullptr;
                if (from)
                    std::memcpy(frame + channel * bytes, from + int64_t(i) * bytes, size_t(bytes));
                else
                    std::memset(frame + channel * bytes, 0, size_t(bytes));
            }
        }
    };
    if (noise) { // the filter on a worker, rounding and writing here
        // The slot holds unrounded doubles, one per frame or two with --uncorrelated. They are not
        // interleaved: `count` values for the left channel come first, then `count` for the right.
        // Render and finish must be given the same count for a block, or finish looks for the
        // right channel in the wrong place.
        file.frames.slotFrameBytes = int(sizeof(double)) * (uncorrelated ? 2 : 1);
        file.frames.render = [renderers, uncorrelated](int, int64_t first, int32_t count, char *slot) {
            auto *values = reinterpret_cast<double *>(slot);
            (*renderers)[0]->renderNoiseValues(first, count, values);
            if (uncorrelated)
                (*renderers)[1]->renderNoiseValues(first, count, values + count);
        };
        // A file that would clip is not committed: nothing is left of it.
        file.frames.finish = [renderers, refuse, peakOf, spread, uncorrelated, bytes, place](
                                 int64_t first, int32_t count, const char *slot, char *block) {
            try {
                const auto *values = reinterpret_cast<const double *>(slot);
                if (!spread) {
                    (*renderers)[0]->encodeNoise(first, count, values, block);
                    return;
                }
                // Kept from block to block so that the buffers are not allocated anew each time.
                thread_local std::vector<char> left, rightSamples;
                left.resize(size_t(count) * size_t(bytes));
                (*renderers)[0]->encodeNoise(first, count, values, left.data());
                if (uncorrelated) {
                    rightSamples.resize(left.size());
                    (*renderers)[1]->encodeNoise(first, count, values + count, rightSamples.data());
                }
                place(left.data(), uncorrelated ? rightSamples.data() : nullptr, count, block);
            } catch (const NoiseClipped &) {
                // Runs the whole noise once more to find its real peak, so that the error can name
                // a level that fits. That cost arises only on failure; refuse then throws and
                // replaces NoiseClipped.
                refuse(peakOf());
            }
        };
    } else {
        const int frameBytes = file.frames.frameBytes;
        file.frames.render = [renderers, signalFrames, frameBytes, spread, bytes, place](int w, int64_t first,
                                                                                         int32_t count, char *block) {
            // How many frames of this block still belong to the signal. With 48000 signal frames,
            // a block of 4096 starting at 47000 has 1000 sounding and 3096 silent frames; one
            // starting at 50000 would give -2000 and is clamped to 0.
            const auto sounding = int32_t(std::clamp<int64_t>(signalFrames - first, 0, count));
            if (sounding > 0 && !spread) {
                (*renderers)[size_t(w)]->render(first, sounding, block);
            } else if (sounding > 0) {
                thread_local std::vector<char> samples;
                samples.resize(size_t(sounding) * size_t(bytes));
                (*renderers)[size_t(w)]->render(first, sounding, samples.data());
                place(samples.data(), nullptr, sounding, block);
            }
            // Fills the rest of the block, or all of it once the signal is over. Zero bytes are
            // silence in the integer formats and in floats alike.
            std::fill(block + int64_t(sounding) * frameBytes, block + int64_t(count) * frameBytes, '\0');
        };
    }
    job.files.push_back(std::move(file));

    if (!inverseTarget.empty()) {
        // Built from the sweep's own settings in `s`, after ReadCommon has filled in length, level
        // and fade.
        auto inverse = std::make_shared<InverseFilter>(s);
        // The filter is written as one channel of 32-bit floats whatever --bits and --channels
        // say. This `mono` hides the settings of the same name above.
        const StreamFormat mono{s.rate, 1, 32};
        JobFile filter;
        filter.target = inverseTarget;
        filter.header = FileHeader(mono, signalFrames, inverseContainer);
        filter.trailer = FileTrailer(mono, signalFrames, inverseContainer);
        // As long as the sweep itself, without the silence that follows it in the main file.
        filter.frames.frames = signalFrames;
        filter.frames.frameBytes = 4;
        filter.frames.render = [inverse](int, int64_t first, int32_t count, char *block) {
            inverse->render(first, count, reinterpret_cast<float *>(block));
        };
        // Goes in after the signal, which stays the first file of the job.
        job.files.push_back(std::move(filter));
    }
    return job;
}

// The options each signal command shares. A macro, so that it can stand inside the brace lists
// below next to a command's own options; a new entry needs code in ReadCommon or PlanSignal that
// reads it.
#define SIGNAL_OPTIONS "--seconds", "--rate", "--bits", "--channels", "--level", "--fade", "--dither", "--seed", "-o", "--play"

} // namespace

constinit const Command kSignalSineCommand{"signal sine", "FREQ", "FREQ", {"--phase", "--channel", SIGNAL_OPTIONS},
                                 [](const CommandLine &c, const RenderIo &io) { return PlanSignal(c, io.out, Kind::Sine); }};
// Starts as the exponential sweep; PlanSignal changes the kind when --linear is given.
constinit const Command kSignalSweepCommand{"signal sweep", "F1 F2", "F1 F2", {"--linear", "--inverse", "--silence", "--channel", SIGNAL_OPTIONS},
                                  [](const CommandLine &c, const RenderIo &io) { return PlanSignal(c, io.out, Kind::ExpSweep); }};
constinit const Command kSignalNoiseCommand{"signal noise", "white|pink", "white|pink", {"--from", "--to", "--channel", "--uncorrelated", SIGNAL_OPTIONS},
                                  [](const CommandLine &c, const RenderIo &io) { return PlanSignal(c, io.out, Kind::WhiteNoise); }};
constinit const Command kSignalPolarityCommand{"signal polarity", "", "", {"--channel", SIGNAL_OPTIONS},
                                     [](const CommandLine &c, const RenderIo &io) { return PlanSignal(c, io.out, Kind::Polarity); }};
// The one signal command without --channel, as its signal needs both channels.
constinit const Command kSignalChannelsCommand{"signal channels", "", "", {SIGNAL_OPTIONS},
                                     [](const CommandLine &c, const RenderIo &io) { return PlanSignal(c, io.out, Kind::Channels); }};

} // namespace renderkit
