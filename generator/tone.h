#pragma once
// The generator's playing side: renders a tone or a chord into a WAV image,
// plays it, repeats a tone under the window's rules, and hands it to the
// window for saving on request.

#include "generator/synthesis.h"
#include "sound/waveimage.h"

#include <array>
#include <cstdint>

// The weights of overtone percentages, read as the window reads its overtone
// edits: "75", "50", ... for the first to the sixth overtone.
Weights PresetWeights(const std::array<const char *, 6> &percentages);

// What the play loop reads from and does to the generator window.
class GeneratorControls {
public:
    virtual ~GeneratorControls() = default;
    virtual int amplitudePosition() const = 0; // TrackBar1
    virtual int frequencyPosition() const = 0; // TrackBar2
    virtual int32_t stepWidth() const = 0;     // SETonschritt
    virtual bool continuous() const = 0;       // "dauernd"
    virtual Shape shape() const = 0;
    // Background colour of the step field, red in the lowest byte.
    virtual int32_t stepColour() const = 0;
    virtual void setStepColour(int32_t colour) = 0;
    virtual void drawWaveform(long double frequency) = 0;
    // "Als WAV-Datei speichern" asked for the tone: the loop hands it over
    // once it ended by itself.
    virtual bool saveRequested() const = 0;
    virtual void saveTone(const WaveImage &image, long double frequency) = 0;
};

inline constexpr int32_t kWhite = 0xFFFFFF;

// The generator's frequency in whole hertz, 440 at start.
extern long double CurrentFrequency;

// The image of a tone: header and ScaledSample(i × frequency) on both
// channels of every frame. Overflow-checked before anything is allocated.
// frequency in Hz (any value, 1..25 000 from the window), 0..1 217 394 hundredths.
WaveImage RenderToneImage(Shape shape, const Weights &weights, long double frequency, Hundredths hundredths);

// Marks the step field, then RenderAndPlayTone.
// 0..1000 hundredths from the window; frequency in whole Hz.
void PlayGeneratorTone(GeneratorControls &controls, Hundredths hundredths, long double frequency);

// Draws, renders, plays and repeats one tone while "dauernd" is ticked and
// nothing moved; saves it when asked and the repetition ended by itself.
// 0..1000 hundredths from the window; frequency in whole Hz.
void RenderAndPlayTone(GeneratorControls &controls, Hundredths hundredths, long double frequency);

// The image of a chord: header and ChordSample of the frequencies on both
// channels of every frame. Up to eight frequencies in Hz, ended by the first
// 0; 0..1 217 394 hundredths.
WaveImage RenderChordImage(Shape shape, const Weights &weights, Hundredths hundredths,
                           const std::array<long double, 8> &f);

// The loudspeaker test's six chords: meantone tuning with a' at 440 Hz, 7 s.
struct TestChord {
    Hundredths hundredths;
    std::array<long double, 8> voices;
};
extern const std::array<TestChord, 6> kLoudspeakerChords;

// Draws the waveform of f[0], renders the chord, writes test.wav and plays
// it once. A file error passes on after the chord has played.
// Up to eight frequencies in Hz, ended by the first 0; 0..1 217 394 hundredths.
void PlayChord(GeneratorControls &controls, Hundredths hundredths, const std::array<long double, 8> &f);
