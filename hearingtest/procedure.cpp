/*
 * Runs the hearing test as a state machine driven by the caller's clock. next() issues a
 * presentation, answer() marks it as heard, and close() either books it as a catch trial or passes
 * it to judge(), which moves the level or ends the track. finishTrack() stores the threshold and
 * moves on through the left ear's frequencies, then the right ear's. cancel() drops a presentation
 * without touching the track.
 */
#include "hearingtest/procedure.h"

#include <algorithm>
#include <cstdlib>

namespace hearing {

namespace {

int Index(Ear ear) { return ear == Ear::Left ? 0 : 1; }

// Catch trials come after 6 to 12 regular presentations: one in ten on
// average, never two close together.
constexpr int kFewestBetweenCatches = 6;
// The mean of 6 to 12 is 9 regular presentations, and the catch trial itself makes ten.
constexpr int kMostBetweenCatches = 12;

} // namespace

std::vector<int> TestFrequencies(bool extended)
{
    if (extended)
        return {125, 250, 500, 1000, 2000, 3000, 4000, 6000, 8000, 10000, 12500, 16000};
    return {250, 500, 1000, 2000, 3000, 4000, 6000, 8000};
}

Procedure::Procedure(const Settings &settings)
    : m_settings(settings), m_ceiling(std::clamp(settings.ceilingDb, kFloorDb, kHighestCeilingDb)),
      m_random(settings.seed)
{
    // A ceiling below the usual start wins: with a ceiling of -60 the track starts at -60, not
    // -40.
    m_track.level = std::min(kStartDb, m_ceiling);
    chooseNextCatch();
}

void Procedure::chooseNextCatch()
{
    m_untilCatch = std::uniform_int_distribution<int>(kFewestBetweenCatches, kMostBetweenCatches)(m_random);
}

bool Procedure::finished() const { return m_frequency >= m_settings.frequencies.size(); }

Progress Procedure::progress() const
{
    const int count = int(m_settings.frequencies.size());
    // Once the test is over m_frequency equals the count, so the minimum keeps the display at 8 of
    // 8 rather than 9 of 8.
    return Progress{std::min(int(m_frequency) + 1, count), count, m_ear};
}

std::optional<Presentation> Procedure::next(int64_t nowMs)
{
    if (finished())
        return std::nullopt;
    // While a presentation is open, further calls return the same one and draw no new wait.
    if (!m_current) {
        Presentation p;
        p.ear = m_ear;
        p.frequency = m_settings.frequencies[m_frequency];
        p.levelDb = std::clamp(m_track.level, kFloorDb, m_ceiling);
        p.silent = m_untilCatch == 0;
        p.onsetMs = nowMs + std::uniform_int_distribution<int64_t>(kShortestWaitMs, kLongestWaitMs)(m_random);
        // With nowMs 10000 and a wait of 1500, the onset is 11500 and the window closes at 14000.
        p.closesMs = p.onsetMs + kToneSpanMs + kAnswerAfterMs;
        m_current = p;
        m_answered = false;
    }
    return m_current;
}

void Procedure::answer(int64_t atMs)
{
    if (m_current && atMs >= m_current->onsetMs && atMs <= m_current->closesMs)
        m_answered = true;
}

void Procedure::cancel()
{
    // Level and m_untilCatch stay as they are, so the same level, or the same catch trial, comes
    // again after a newly drawn wait.
    m_current.reset();
    m_answered = false;
}

void Procedure::close()
{
    if (!m_current)
        return;
    const Presentation p = *m_current;
    const bool answered = m_answered;
    m_current.reset();
    m_answered = false;
    // A catch trial leaves the track alone, including lastStep, so an ascending presentation that
    // was due still counts as one afterwards.
    if (p.silent) {
        EarReliability &r = m_reliability[Index(p.ear)];
        ++r.catchTrials;
        if (answered)
            ++r.falseAlarms;
        chooseNextCatch();
        return;
    }
    --m_untilCatch;
    judge(answered);
}

// Example: -40 and -60 heard, -80 missed, -75 heard (ascending, 1 of 1), -85 missed, -80 missed,
// -75 heard again. That is 2 of 2 ascending at -75, so the threshold is -75.
void Procedure::judge(bool heard)
{
    Track &t = m_track;
    const int level = std::clamp(t.level, kFloorDb, m_ceiling);
    ++t.presentations;
    if (t.lastStep == 5) {
        Ascents &a = t.ascending[level];
        if (a.presented < kAscentsPerLevel) {
            ++a.presented;
            a.heard += heard;
            if (a.heard >= kAnswersNeeded && 2 * a.heard >= a.presented)
                return finishTrack(level, false);
        }
    }
    if (heard && level == kFloorDb && ++t.heardAtFloor >= 2)
        return finishTrack(level, true);
    if (!heard && level == m_ceiling && ++t.ceilingMisses >= 2)
        return finishTrack(std::nullopt, false);
    if (t.presentations >= kLongestTrack) {
        // Not settled: the lowest level heard on two ascending presentations.
        for (const auto &[at, a] : t.ascending)
            if (a.heard >= kAnswersNeeded)
                return finishTrack(at, false, true);
        return finishTrack(std::nullopt, false, true);
    }
    // Familiarisation until the first tone heard and the first missed, in
    // bigger steps that find the region quickly; then 10 dB down, 5 up.
    t.everHeard = t.everHeard || heard;
    // Both flags are updated before the step is chosen, so the very answer that completes the pair
    // already uses the small steps.
    t.everMissed = t.everMissed || !heard;
    const bool bracketing = t.everHeard && t.everMissed;
    const int step = heard ? (bracketing ? -10 : -20) : (bracketing ? 5 : 10);
    t.level = std::clamp(level + step, kFloorDb, m_ceiling);
    t.lastStep = step;
}

void Procedure::finishTrack(std::optional<int> level, bool belowFloor, bool uncertain)
{
    m_results.push_back(Threshold{m_ear, m_settings.frequencies[m_frequency], level, belowFloor, uncertain});
    // The fresh Track clears the ascents and the floor and ceiling counts, which must not carry
    // over to another frequency.
    m_track = Track{};
    // The next frequency of the same ear starts 15 dB above this threshold
    // (neighbouring thresholds lie close), never louder than the first start.
    m_track.level = std::min(level ? std::max(*level + 15, kFloorDb) : kStartDb, std::min(kStartDb, m_ceiling));
    if (++m_frequency < m_settings.frequencies.size())
        return;
    // After the right ear's last frequency m_frequency stays at the end of the list, which is what
    // finished() tests.
    if (m_ear == Ear::Left) {
        m_ear = Ear::Right;
        m_frequency = 0;
        m_track.level = std::min(kStartDb, m_ceiling);
    }
}

int FrequenciesApart(const std::vector<Threshold> &thresholds, int ceilingDb)
{
    int apart = 0;
    for (const Threshold &l : thresholds) {
        if (l.ear != Ear::Left || l.uncertain)
            continue;
        for (const Threshold &r : thresholds) {
            if (r.ear != Ear::Right || r.frequency != l.frequency || r.uncertain || (!l.levelDb && !r.levelDb))
                continue;
            // Not heard up to the ceiling is louder than the ceiling: apart
            // when the other ear heard 15 dB or more below it.
            const int left = l.levelDb.value_or(ceilingDb), right = r.levelDb.value_or(ceilingDb);
            // Two thresholds of -40 and -25 do not count, -40 and -20 do; with one ear unheard at
            // a ceiling of -10, the other's -25 already counts.
            if ((l.levelDb && r.levelDb) ? std::abs(left - right) > 15 : std::abs(left - right) >= 15)
                ++apart;
        }
    }
    return apart;
}

} // namespace hearing
