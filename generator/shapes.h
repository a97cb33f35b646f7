#pragma once
// The generator's five wave shapes as the window's buttons and quenlo-render
// name them: the name --shape takes, the shape, the word a saved tone's file
// is named by, and the overtone percentages the button writes into the
// overtone edits (none: the shape has no overtones to weigh).

#include "base/numbertext.h"
#include "generator/synthesis.h"

#include <array>
#include <string>

struct ShapeChoice {
    const char *name;
    Shape shape;
    const char *fileWord;
    std::array<const char *, 6> percentages;
};

// In the order of the window's buttons: Sinus, Sägezahn, Rechteck, Orgel, Extrem.
inline constexpr std::array<ShapeChoice, 5> kShapeChoices{{
    {"sinus", Shape::Sine, "sinus", {}},
    {"saegezahn", Shape::Sawtooth, "saegezahn", {}},
    {"rechteck", Shape::Square, "rechteck", {}},
    {"orgel", Shape::Overtone, "orgel", {"75", "50", "30", "15", "10", "5"}},
    {"extrem", Shape::Overtone, "oberterz", {"0", "0", "0", "0", "100", "0"}},
}};

inline constexpr const ShapeChoice &kOrgel = kShapeChoices[3];
inline constexpr const ShapeChoice &kExtrem = kShapeChoices[4];

// The name a tone is saved under: "sinus440hz.wav".
inline std::string ToneFileName(const ShapeChoice &choice, long double frequency)
{
    return choice.fileWord + FormatWhole(frequency) + "hz.wav";
}
