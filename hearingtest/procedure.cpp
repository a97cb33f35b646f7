#include "hearingtest/procedure.h"

#include <algorithm>
#include <cstdlib>

namespace hearing {

namespace {

// A track that has not found its threshold after this many presentations
// (a listener far from any rule) takes the lowest level heard twice on the way
// up, if any.
constexpr int kLongestTrack = 40;

int Index(Ear ear) { return ear == Ear::Left ? 0 : 1; }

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
    m_track.level = std::min(kStartDb, m_ceiling);
}

bool Procedure::finished() const { return m_frequency >= m_settings.frequencies.size(); }

Progress Procedure::progress() const
{
    const int count = int(m_settings.frequencies.size());
    return Progress{std::min(int(m_frequency) + 1, count), count, m_ear};
}

std::optional<Presentation> Procedure::next(int64_t nowMs)
{
    if (finished())
        return std::nullopt;
    if (!m_current) {
        Presentation p;
        p.ear = m_ear;
        p.frequency = m_settings.frequencies[m_frequency];
        p.levelDb = std::clamp(m_track.level, kFloorDb, m_ceiling);
        // About one in ten silent, never two close together.
        p.silent = m_sinceCatch >= 3 && std::uniform_int_distribution<int>(0, 9)(m_random) == 0;
        p.onsetMs = nowMs + std::uniform_int_distribution<int64_t>(kShortestWaitMs, kLongestWaitMs)(m_random);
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
    if (p.silent) {
        EarReliability &r = m_reliability[Index(p.ear)];
        ++r.catchTrials;
        if (answered)
            ++r.falseAlarms;
        m_sinceCatch = 0;
        return;
    }
    ++m_sinceCatch;
    judge(answered);
}

std::pair<int, int> &Procedure::ascendingAt(int level)
{
    const size_t index = size_t((level - kFloorDb) / 5);
    if (m_track.ascending.size() <= index)
        m_track.ascending.resize(index + 1, {0, 0});
    return m_track.ascending[index];
}

void Procedure::judge(bool heard)
{
    Track &t = m_track;
    const int level = std::clamp(t.level, kFloorDb, m_ceiling);
    const bool ascending = t.started && !t.lastHeard;
    t.started = true;
    ++t.presentations;
    if (ascending) {
        auto &a = ascendingAt(level);
        ++a.first;
        if (heard && ++a.second >= 2)
            return finishTrack(level, false);
    }
    if (heard && level == kFloorDb && ++t.heardAtFloor >= 2)
        return finishTrack(level, true);
    if (!heard && level == m_ceiling && ++t.ceilingMisses >= 2)
        return finishTrack(std::nullopt, false);
    if (t.presentations >= kLongestTrack) {
        for (size_t i = 0; i < t.ascending.size(); ++i)
            if (t.ascending[i].second >= 1)
                return finishTrack(kFloorDb + 5 * int(i), false);
        return finishTrack(std::nullopt, false);
    }
    // Until the first tone heard and the first missed, bigger steps find the
    // region quickly: 20 dB down, 10 dB up; then 10 down and 5 up.
    t.everHeard = t.everHeard || heard;
    t.everMissed = t.everMissed || !heard;
    const bool bracketing = t.everHeard && t.everMissed;
    const int step = heard ? (bracketing ? -10 : -20) : (bracketing ? 5 : 10);
    t.level = std::clamp(level + step, kFloorDb, m_ceiling);
    t.lastHeard = heard;
}

void Procedure::finishTrack(std::optional<int> level, bool belowFloor)
{
    m_results.push_back(Threshold{m_ear, m_settings.frequencies[m_frequency], level, belowFloor});
    m_track = Track{};
    // The next frequency of the same ear starts 15 dB above this threshold
    // (neighbouring thresholds lie close), never louder than the first start.
    m_track.level = std::min(level ? std::max(*level + 15, kFloorDb) : kStartDb, std::min(kStartDb, m_ceiling));
    if (++m_frequency < m_settings.frequencies.size())
        return;
    if (m_ear == Ear::Left) {
        m_ear = Ear::Right;
        m_frequency = 0;
        m_track.level = std::min(kStartDb, m_ceiling);
    }
}

int Procedure::frequenciesApart() const
{
    int apart = 0;
    for (const Threshold &l : m_results) {
        if (l.ear != Ear::Left || !l.levelDb)
            continue;
        for (const Threshold &r : m_results)
            if (r.ear == Ear::Right && r.frequency == l.frequency && r.levelDb && std::abs(*l.levelDb - *r.levelDb) > 15)
                ++apart;
    }
    return apart;
}

} // namespace hearing
