#pragma once
// A hearing test's results as a CSV text, written after each test and read
// back to compare: one line per ear and frequency under a few lines that say
// when, at which ceiling and how reliable.
//
//   quenlo-hoertest,1
//   zeit,2026-12-16T17:05:00
//   obergrenze_dbfs,-10
//   fangversuche_links,6
//   fehlalarme_links,0
//   fangversuche_rechts,5
//   fehlalarme_rechts,1
//   ohr,frequenz_hz,schwelle_dbfs,hinweis
//   links,1000,-75,
//   links,8000,,nicht gehört bis zur Obergrenze
//   rechts,250,-110,bis zur untersten Stufe gehört
//   rechts,4000,-55,unsicher: die Antworten ergaben keine feste Schwelle

#include "hearingtest/procedure.h"

#include <optional>
#include <string>
#include <vector>

namespace hearing {

struct Result {
    std::string when; // local time, "2026-12-16T17:05:00"
    int ceilingDb = kDefaultCeilingDb;
    EarReliability left, right;
    std::vector<Threshold> thresholds;
};

Result ResultOf(const Procedure &procedure, const std::string &when);
std::string ResultCsv(const Result &result);
// The result in a text, or none and in `error` (German) what is wrong with it.
std::optional<Result> ParseResultCsv(const std::string &text, std::string &error);
// "hoertest-2026-12-16-170500.csv" for "2026-12-16T17:05:00".
std::string ResultFileName(const std::string &when, const char *extension);

} // namespace hearing
