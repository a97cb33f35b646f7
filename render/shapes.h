#pragma once
// The wave shapes quenlo-render takes: the name --shape takes, the word the
// generator window names a saved tone by, and the overtone percentages the
// window's buttons write into its overtone edits (none: the shape has no
// overtones to weigh).

#include "generator/synthesis.h"

#include <array>

struct ShapeChoice {
    const char *name;
    Shape shape;
    const char *fileWord;
    std::array<const char *, 6> percentages;
};

inline constexpr std::array<ShapeChoice, 5> kShapeChoices{{
    {"sinus", Shape::Sine, "sinus", {}},
    {"saegezahn", Shape::Sawtooth, "saegezahn", {}},
    {"rechteck", Shape::Square, "rechteck", {}},
    {"orgel", Shape::Overtone, "orgel", {"75", "50", "30", "15", "10", "5"}},
    {"extrem", Shape::Overtone, "oberterz", {"0", "0", "0", "0", "100", "0"}},
}};

inline constexpr const ShapeChoice &kOrgel = kShapeChoices[3];
