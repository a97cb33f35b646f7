#pragma once
// What the commands of the generator's sounds share (tone, chord, sweep,
// speakertest, grid): the shape and its overtone weights, the pitch, the
// length, the file the window would save, and a job of 16-bit stereo frames
// at 44.1 kHz rendered block by block.

#include "base/errors.h"
#include "generator/shapes.h"
#include "render/command.h"
#include "sound/waveimage.h"

#include <functional>
#include <string>

namespace renderkit {

struct Timbre {
    const ShapeChoice *choice = &kShapeChoices[0];
    Weights weights{};
    std::string text;      // the weights as given
    bool negative = false; // a weight below 0, which may carry samples past 16 bits
    Shape shape() const { return choice->shape; }
};

// The shape, and the overtone weights as the window reads them from its
// overtone edits.
Timbre ReadTimbre(const CommandLine &c);

// Runs a check made of the engine's own arithmetic; its error names the
// argument, what went wrong and what always works.
template <typename Check>
auto Checked(const std::string &argument, const std::string &allowedGerman, const std::string &allowedEnglish,
             Check check)
{
    try {
        return check();
    } catch (const AppError &e) {
        Bad(argument + ": " + e.message() + "; " + allowedGerman,
            argument + ": " + EnglishOf(e) + "; " + allowedEnglish);
    }
}

// Renders what may leave the samples' range (negative overtone weights)
// before anything is written: such weights are a bad argument.
void CheckSamples(const Timbre &t, const std::function<void()> &render);

// A generator tone's frequency: whole hertz, or the slider position's.
long double ToneFrequency(const CommandLine &c);
// Where the slider stands at a sweep's start: the position, or the frequency's.
int32_t StartPosition(const CommandLine &c);
// --length in hundredths, as the generator window takes it.
Hundredths GeneratorLength(const CommandLine &c);
// A length in hundredths the WAV format can hold, or an error that says how much it can.
void FitsOneFile(int64_t hundredths, const std::string &what);

// Frames first .. first+count-1 of a mono sound, into `out`.
using MonoSamples = std::function<void(int64_t first, int32_t count, int16_t *out)>;

// The job of a WAV image of `hundredths` whose every frame carries the
// sample on both channels, written to -o or to `defaultName` (refused
// unless it is a WAV file's name or takes bytes as they come), played at
// `volume` percent.
Job WaveJob(const CommandLine &c, FILE *out, const std::string &defaultName, Hundredths hundredths, int volume,
            MonoSamples samples);

// The job of a sound of at most ten seconds that is rendered whole, once,
// as the window renders it (`renderAll` fills `frames` samples), and then
// written block by block; negative weights are checked first, then
// --amplitude (default `defaultVolume` percent).
Job RenderedOnceJob(const CommandLine &c, FILE *out, const Timbre &t, const std::string &defaultName,
                    Hundredths length, int defaultVolume, std::function<void(int32_t frames, int16_t *samples)> renderAll);

extern const Quantity kAmplitude;

} // namespace renderkit
