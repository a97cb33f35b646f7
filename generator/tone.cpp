/*
 * Turns wave shapes, weights and frequencies into WAV images and plays them as tones or chords.
 * Both playing paths have the window draw the waveform, render all samples into one buffer, put
 * them into an image and play that. Sounds played here use the shared PartialWeights, read once
 * per rendering, so a repeated tone replays the same image.
 */
#include "generator/tone.h"

#include "base/errors.h"
#include "base/programfolder.h"
#include "base/services.h"
#include "sound/audiooutput.h"
#include "sound/waveimage.h"

#include <vector>

long double CurrentFrequency = 440.0L;

Weights PresetWeights(const std::array<const char *, 6> &percentages)
{
    std::array<std::string, 6> texts;
    for (int k = 0; k < 6; ++k)
        texts[k] = percentages[k];
    Weights w{};
    // Passing w keeps PartialWeights untouched; the texts are copies because the reader may
    // replace an unusable one by "0".
    ReadOvertoneWeights(texts, w);
    return w;
}

const std::array<TestChord, 6> kLoudspeakerChords{{
    {150, {294.2L, 352, 440, 0, 0, 0, 0, 0}},
    {50, {294.2L, 352, 440, 0, 0, 0, 0, 0}},
    {100, {294.2L, 393.5L, 470.8L, 658, 0, 0, 0, 0}},
    {150, {275, 393.5L, 440, 658, 0, 0, 0, 0}},
    {50, {275, 393.5L, 440, 658, 0, 0, 0, 0}},
    {200, {294.2L, 352, 440, 588.5L, 0, 0, 0, 0}},
}};

WaveImage RenderToneImage(Shape shape, const Weights &weights, long double frequency, Hundredths hundredths)
{
    WaveImage image = NewWaveImage(hundredths);
    const int32_t frames = image.declaredFrames();
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    RenderScaledSamples(shape, weights, frequency, frames, samples.data());
    image.appendMono(samples.data(), frames);
    return image;
}

void PlayGeneratorTone(GeneratorControls &controls, Hundredths hundredths, long double frequency)
{
    int32_t colour = controls.stepColour();
    if (colour != kWhite) {
        // The colour drops by one per tone until it falls below 255, pure red, and then jumps to
        // white: 256 becomes 255 and stays, 255 becomes 254 and so white.
        colour -= 1;
        if (colour < 255)
            colour = kWhite;
        controls.setStepColour(colour);
    }
    RenderAndPlayTone(controls, hundredths, frequency);
}

void RenderAndPlayTone(GeneratorControls &controls, Hundredths hundredths, long double frequency)
{
    controls.drawWaveform(frequency);
    PumpMessages();

    const WaveImage image = RenderToneImage(controls.shape(), PartialWeights, frequency, hundredths);
    if (hundredths == 0)
        return;

    for (;;) {
        // Both positions are taken afresh before each pass, so only a move during this pass ends
        // the repetition.
        const int amplitude = controls.amplitudePosition();
        const int position = controls.frequencyPosition();
        PlayWaveImage(image);
        PumpMessages();
        if (controls.amplitudePosition() != amplitude || controls.frequencyPosition() != position
            || controls.stepWidth() != 0)
            return;
        if (controls.continuous())
            continue;
        // Reached only when the tone ended by itself; a moved slider or a step width other than 0
        // has already returned without saving.
        if (controls.saveRequested())
            controls.saveTone(image, frequency);
        return;
    }
}

WaveImage RenderChordImage(Shape shape, const Weights &weights, Hundredths hundredths,
                           const std::array<long double, 8> &f)
{
    WaveImage image = NewWaveImage(hundredths);
    if (hundredths != 0) {
        const int32_t frames = image.declaredFrames();
        std::vector<int16_t> samples(static_cast<size_t>(frames));
        RenderChordSamples(shape, weights, f, frames, samples.data());
        image.appendMono(samples.data(), frames);
    }
    return image;
}

void PlayChord(GeneratorControls &controls, Hundredths hundredths, const std::array<long double, 8> &f)
{
    controls.drawWaveform(f[0]);
    PumpMessages();

    const WaveImage image = RenderChordImage(controls.shape(), PartialWeights, hundredths, f);
    if (hundredths != 0) {
        try {
            image.saveToFile(ProgramFolder() + "test.wav");
        } catch (const FileCreateError &) {
            // The image is complete in memory before the file is written, so it can still be
            // played before the error passes on.
            PlayWaveImage(image); // the chord sounds all the same
            throw;
        }
    }
    PlayWaveImage(image);
}
