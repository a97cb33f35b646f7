#pragma once
// The hearing test's procedure: a per-ear threshold at each frequency by the
// modified Hughson–Westlake method, with catch trials. A plain engine: the
// window gives it the clock and the listener's answers and plays what it
// asks for; it never plays anything louder than the ceiling.
//
// One presentation: after a random wait of 1 to 3 s, three 200 ms pulses
// with 20 ms raised-cosine ramps and 200 ms pauses (1 s in all); an answer
// from the first pulse's start to 1.5 s after the last pulse's end counts.
// One presentation in ten is silent (a catch trial; 6 to 12 others between
// two): an answer there is a false alarm, and more than two in one ear make
// that ear's results unreliable.
//
// Levels (dBFS), the modified Hughson–Westlake method of the ASHA guideline
// and ISO 8253-1: start at -40 (a later frequency of the same ear 15 dB
// above the threshold just found, if that is quieter). Familiarisation: heard,
// 20 dB down; not heard, 10 dB up; it ends at the first tone not heard after
// one heard, or heard after one not heard. Then heard: 10 dB down, not heard:
// 5 dB up; a presentation 5 dB above one not heard is an ascending one. The
// threshold is the lowest level at which at least half of the ascending
// presentations there were heard, with at least two heard (2 of 2, 2 of 3,
// 2 or 3 of 4); a level counts its first four ascending presentations only.
// Never above the ceiling (-10 by default; the user may lower it, never raise
// it above 0), never below -110: heard twice at -110 ends the track as heard
// down to the lowest level, not heard twice at the ceiling as not heard. A
// track that has not settled after kLongestTrack presentations ends as
// uncertain: at the lowest level heard on two ascending presentations, or
// with none. An answer may end its presentation at once: close() whenever the
// window likes after answer().

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace hearing {

enum class Ear { Left, Right };

inline constexpr int kPulses = 3;
inline constexpr int kPulseMs = 200;
inline constexpr int kRampMs = 20;
inline constexpr int kPauseMs = 200;
inline constexpr int kToneSpanMs = kPulses * kPulseMs + (kPulses - 1) * kPauseMs; // 1000
inline constexpr int kAnswerAfterMs = 1500;
inline constexpr int kShortestWaitMs = 1000;
inline constexpr int kLongestWaitMs = 3000;
inline constexpr int kStartDb = -40;
inline constexpr int kFloorDb = -110;
inline constexpr int kDefaultCeilingDb = -10;
inline constexpr int kHighestCeilingDb = 0;
inline constexpr int kFalseAlarmsAllowed = 2;
// Ascending presentations at a level that count; answers needed there.
inline constexpr int kAscentsPerLevel = 4;
inline constexpr int kAnswersNeeded = 2;
// Presentations in one track (one ear, one frequency) at the most: a listener
// who answers at random would otherwise keep the test going for half an hour.
inline constexpr int kLongestTrack = 20;

// 250 ... 8000 Hz, and with the extension 125, 10 000, 12 500 and 16 000 Hz
// as well, in ascending order.
std::vector<int> TestFrequencies(bool extended);

struct Threshold;
// Frequencies where the ears are more than 15 dB apart: both thresholds, or
// one ear's threshold 15 dB or more below a ceiling the other ear did not
// hear up to. Uncertain thresholds count for nothing.
int FrequenciesApart(const std::vector<Threshold> &thresholds, int ceilingDb);

struct Settings {
    std::vector<int> frequencies = TestFrequencies(false);
    int ceilingDb = kDefaultCeilingDb; // clamped to kFloorDb .. kHighestCeilingDb
    uint64_t seed = 1;                 // waits and catch trials
};

struct Presentation {
    Ear ear = Ear::Left;
    int frequency = 0;
    int levelDb = 0;
    bool silent = false;    // a catch trial
    int64_t onsetMs = 0;    // the first pulse starts (clock time)
    int64_t closesMs = 0;   // the answer window ends
};

struct Threshold {
    Ear ear = Ear::Left;
    int frequency = 0;
    std::optional<int> levelDb; // none: not heard up to the ceiling (or, uncertain, not found)
    bool belowFloor = false;    // heard down to the lowest level
    bool uncertain = false;     // the answers did not settle within kLongestTrack presentations
};

struct EarReliability {
    int catchTrials = 0;
    int falseAlarms = 0;
    bool reliable() const { return falseAlarms <= kFalseAlarmsAllowed; }
};

struct Progress {
    int frequencyIndex = 0; // 1-based
    int frequencyCount = 0;
    Ear ear = Ear::Left;
};

class Procedure {
public:
    explicit Procedure(const Settings &settings);

    // The next presentation, its onset a random wait after `nowMs`; none
    // when the test is over. Call again only after close() or cancel().
    std::optional<Presentation> next(int64_t nowMs);
    // The listener answered at `atMs` (several answers count once).
    void answer(int64_t atMs);
    // The answer window of the current presentation has passed: its answer
    // counts, and the levels move on.
    void close();
    // Pause: the current presentation is dropped unjudged and comes again.
    void cancel();

    // The presentation next() gave and close() or cancel() has not ended.
    const std::optional<Presentation> &current() const { return m_current; }
    bool finished() const;
    Progress progress() const;
    const std::vector<Threshold> &thresholds() const { return m_results; }
    EarReliability reliability(Ear ear) const { return m_reliability[ear == Ear::Left ? 0 : 1]; }
    int ceilingDb() const { return m_ceiling; }
    // FrequenciesApart() of the thresholds so far.
    int frequenciesApart() const { return FrequenciesApart(m_results, m_ceiling); }

private:
    struct Ascents {
        int presented = 0;
        int heard = 0;
    };
    struct Track {
        int level = kStartDb;
        int lastStep = 0; // +5: the next presentation is an ascending one
        int ceilingMisses = 0;
        int heardAtFloor = 0;
        bool everHeard = false, everMissed = false;
        int presentations = 0;
        std::map<int, Ascents> ascending; // by level in dB, as played
    };
    void judge(bool heard);
    void finishTrack(std::optional<int> level, bool belowFloor, bool uncertain = false);
    void chooseNextCatch();

    Settings m_settings;
    int m_ceiling;
    std::mt19937_64 m_random;
    size_t m_frequency = 0;
    Ear m_ear = Ear::Left;
    Track m_track;
    std::optional<Presentation> m_current;
    bool m_answered = false;
    int m_untilCatch = 0; // regular presentations before the next catch trial
    EarReliability m_reliability[2];
    std::vector<Threshold> m_results;
};

} // namespace hearing
