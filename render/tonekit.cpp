/*
 * Turns the command line's shape, weights, pitch and length into checked values, and a callback
 * for mono samples into a job that writes and plays a stereo WAV image. ReadTimbre marks negative
 * weights; for these a trial render goes through CheckSamples before the job exists, so samples
 * out of range end as an argument error and not as a broken file. WaveJob builds the header and
 * the block renderer, and RenderedOnceJob puts a buffer for the whole sound in front of it. The
 * checks rely on Bad not returning.
 */
#include "render/tonekit.h"

#include "base/errors.h"
#include "generator/frequencyscale.h"
#include "sound/volume.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace renderkit {

namespace {

const Quantity kFrequency{"--frequency", "Frequenz", "frequency"}, kPosition{"--position", "Reglerstellung", "slider position"},
    kLength{"--length", "Länge", "length"}, kWeight{"--weights", "Oberton", "overtone weight"};

// What the overtone weights always allow, in German and in English.
const char *const kWeightsGerman = "Prozentwerte von 0 bis 67108 passen immer";
const char *const kWeightsEnglish = "percentages from 0 to 67108 always fit";

// Called first by both pitch readers; without it --position would silently win over --frequency.
void OnePitch(const CommandLine &c)
{
    if (c.has("--position") && c.has("--frequency"))
        Bad("--position und --frequency schließen sich aus", "--position and --frequency exclude each other");
}

} // namespace

const Quantity kAmplitude{"--amplitude", "Lautstärke", "volume"};

Timbre ReadTimbre(const CommandLine &c)
{
    Timbre t;
    std::string shape = Lower(c.value("--shape", "sinus"));
    // Accepts the spelling with the umlaut by mapping it to the one the shape list uses.
    if (shape == "sägezahn")
        shape = "saegezahn";
    const auto found = std::find_if(kShapeChoices.begin(), kShapeChoices.end(),
                                    [&](const ShapeChoice &s) { return shape == s.name; });
    if (found == kShapeChoices.end())
        Bad("--shape: Unbekannte Wellenform '" + shape + "' (sinus, saegezahn, rechteck, orgel, extrem)",
            "--shape: unknown wave shape '" + shape + "' (sinus, saegezahn, rechteck, orgel, extrem)");
    t.choice = &*found;
    std::array<std::string, 6> percentages;
    if (c.has("--weights")) {
        // An explicit shape without overtones contradicts the weights and is refused. With no
        // --shape the default sinus gives way to kOrgel, so --weights alone is enough.
        if (t.shape() != Shape::Overtone && c.has("--shape"))
            Bad("--weights gilt nur für orgel und extrem", "--weights applies to orgel and extrem only");
        if (!c.has("--shape"))
            t.choice = &kOrgel; // overtone weights ask for the overtone shape
        const std::vector<std::string> parts = Split(c.value("--weights"), ',');
        if (parts.size() != 6)
            Bad("--weights braucht sechs Prozentwerte", "--weights needs six percentages");
        for (size_t k = 0; k < 6; ++k) {
            // Whole stands to the left of the || so that it runs for each of the six parts; the
            // other way round, parts after the first negative one would go unchecked.
            t.negative = Whole(parts[k], kWeight, INT32_MIN, INT32_MAX) < 0 || t.negative;
            percentages[k] = parts[k];
        }
        t.text = c.value("--weights");
    } else {
        // A preset may hold null for a percentage; it becomes an empty string, since a std::string
        // must not be made from null.
        for (size_t k = 0; k < 6; ++k)
            percentages[k] = t.choice->percentages[k] ? t.choice->percentages[k] : "";
    }
    // Other shapes keep the weights at their initial zeros.
    if (t.shape() == Shape::Overtone) // overflow and division by zero as in the window
        Checked("--weights " + c.value("--weights"), kWeightsGerman, kWeightsEnglish, [&] {
            ReadOvertoneWeights(percentages, t.weights);
            return 0;
        });
    return t;
}

void CheckSamples(const Timbre &t, const std::function<void()> &render)
{
    Checked("--weights " + t.text,
            std::string("die Obertöne ergeben Abtastwerte außerhalb des Wertebereichs; ") + kWeightsGerman,
            std::string("the overtones make samples beyond their range; ") + kWeightsEnglish, [&] {
                render();
                return 0;
            });
}

long double ToneFrequency(const CommandLine &c)
{
    OnePitch(c);
    if (c.has("--position"))
        return FrequencyAt(int32_t(Whole(c.value("--position"), kPosition, 0, kScaleMax)));
    return Whole(c.value("--frequency", "440"), kFrequency, 1, 25000);
}

int32_t StartPosition(const CommandLine &c)
{
    OnePitch(c);
    if (c.has("--position"))
        return int32_t(Whole(c.value("--position"), kPosition, 0, kScaleMax));
    const int32_t f = int32_t(Whole(c.value("--frequency", "440"), kFrequency, 1, 25000));
    // Keeps the start on the scale even where PositionFor gives a place beyond its ends.
    return std::clamp(PositionFor(f), 0, kScaleMax);
}

Hundredths GeneratorLength(const CommandLine &c) { return static_cast<Hundredths>(WholeOption(c, kLength, 0, 1000, 50)); }

void FitsOneFile(int64_t hundredths, const std::string &what)
{
    // The limit itself passes: 1217394 hundredths are the 12173.94 s of the message. That duration
    // is written out in both texts and has to change together with kMaxHundredths.
    if (hundredths <= kMaxHundredths)
        return;
    Bad(what + " ergibt " + Num(hundredths) + " Hundertstelsekunden; eine WAV-Datei fasst höchstens "
            + Num(kMaxHundredths) + " (3 h 22 min 53,94 s)",
        what + " makes " + Num(hundredths) + " hundredths of a second; a WAV file holds at most " + Num(kMaxHundredths)
            + " (3 h 22 min 53.94 s)");
}

Job WaveJob(const CommandLine &c, FILE *out, const std::string &defaultName, Hundredths hundredths, int volume,
            MonoSamples samples)
{
    // Only WAV is written: a name that will be a file says so. Devices,
    // FIFOs and pipes take the bytes under any name.
    const std::string target = c.value("-o", defaultName);
    // Applies to a name given with -o only; the default name is the calling command's own
    // responsibility.
    if (c.has("-o") && !IsStream(target, fileno(out)) && !EndsWithNoCase(target, ".wav") && !WrittenInto(target))
        Bad("-o " + target + ": nur WAV-Dateien (Name auf .wav) oder - für die Standardausgabe",
            "-o " + target + ": only WAV files are written (a name ending in .wav) or - for standard output");
    WaveHeader header;
    BuildWaveHeader(header);
    SetWaveSizes(header, SizesFor(hundredths));
    JobFile file;
    file.target = target;
    file.header.assign(reinterpret_cast<const char *>(&header), kHeaderSize);
    file.frames.frames = int64_t(hundredths) * kFramesPerHundredth;
    file.frames.frameBytes = 4;
    // One scratch block for all calls, whatever the worker number: the plan must stay at its
    // default of one worker, and a call may ask for at most kBlockFrames frames.
    auto mono = std::make_shared<std::vector<int16_t>>(size_t(kBlockFrames));
    file.frames.render = [samples, mono](int, int64_t first, int32_t count, char *block) {
        samples(first, count, mono->data());
        for (int32_t i = 0; i < count; ++i, block += 4) {
            // Low byte first, the same sample left and right: -2 is 0xFFFE and gives the bytes FE
            // FF FE FF. Going through uint16_t keeps the sign out of the shift.
            const auto s = uint16_t((*mono)[size_t(i)]);
            const char frame[4] = {char(s & 0xFF), char(s >> 8), char(s & 0xFF), char(s >> 8)};
            std::copy(frame, frame + 4, block);
        }
    };
    Job job;
    job.files.push_back(std::move(file));
    job.format = PcmFormat{};
    // The volume goes along for playback only; the rendered samples are not scaled by it.
    job.volume = VolumeWord(volume);
    return job;
}

Job RenderedOnceJob(const CommandLine &c, FILE *out, const Timbre &t, const std::string &defaultName,
                    Hundredths length, int defaultVolume, std::function<void(int32_t frames, int16_t *samples)> renderAll)
{
    const int32_t frames = SizesFor(length).frames;
    auto samples = std::make_shared<std::vector<int16_t>>();
    auto render = [renderAll, frames, samples] {
        samples->resize(size_t(frames));
        renderAll(frames, samples->data());
    };
    // The trial render fills the same buffer the job reads from, so a sound that passes is not
    // rendered a second time.
    if (t.negative)
        CheckSamples(t, render);
    const int volume = int(WholeOption(c, kAmplitude, 0, 100, defaultVolume));
    return WaveJob(c, out, defaultName, length, volume, [samples, render, frames](int64_t first, int32_t count, int16_t *to) {
        // The buffer's size tells whether the sound has been rendered: it is empty until the first
        // block asks for it, then holds all frames.
        if (int32_t(samples->size()) != frames)
            render();
        std::copy_n(samples->data() + first, count, to);
    });
}

} // namespace renderkit
