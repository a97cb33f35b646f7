#include "ui/hearingsession.h"

#include "widgets/guard.h"
#include "hearingtest/stimulus.h"
#include "widgets/qtext.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstring>

using namespace hearing;

namespace {

class RealTiming : public HearingTestTiming {
public:
    RealTiming() { m_clock.start(); }
    int64_t now() override { return m_clock.elapsed(); }
    void after(int milliseconds, std::function<void()> action) override
    {
        // Dropped with the session: nothing fires into a closed window.
        QTimer::singleShot(std::max(0, milliseconds), &m_context, [action] { RunHandler(action); });
    }

private:
    QElapsedTimer m_clock;
    QObject m_context;
};

std::vector<char> Bytes(const std::vector<float> &frames)
{
    std::vector<char> bytes(frames.size() * sizeof(float));
    std::memcpy(bytes.data(), frames.data(), bytes.size());
    return bytes;
}

AudioOutput &AtFullLevel(AudioOutput &output)
{
    // The stimuli carry their own level: no volume or balance of another window.
    output.setVolume(65535, 65535);
    return output;
}

} // namespace

PcmFormat HearingFormat() { return PcmFormat{kStimulusRate, 2, PcmEncoding::Float32}; }

HearingSession::HearingSession(AudioOutput &output, HearingTestTiming *timing, QObject *parent)
    : QObject(parent), m_ownTiming(timing ? nullptr : new RealTiming), m_timing(timing ? timing : m_ownTiming.get()),
      m_player(AtFullLevel(output))
{
}

HearingSession::~HearingSession() { m_player.stop(); }

void HearingSession::onGuiThread(std::function<void()> action)
{
    QMetaObject::invokeMethod(this, [action] { RunHandler(action); }, Qt::QueuedConnection);
}

void HearingSession::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void HearingSession::start(const Settings &settings)
{
    stopCalibration();
    ++m_generation;
    m_player.stop();
    m_procedure = std::make_unique<Procedure>(settings);
    setState(State::Running);
    scheduleNext();
}

void HearingSession::abort()
{
    ++m_generation;
    m_player.stop();
    m_procedure.reset();
    setState(State::Idle);
}

void HearingSession::scheduleNext()
{
    if (!m_procedure || m_state != State::Running)
        return;
    const int64_t now = m_timing->now();
    const std::optional<Presentation> p = m_procedure->next(now);
    if (!p) {
        setState(State::Finished);
        emit finished();
        return;
    }
    emit progressChanged(m_procedure->progress());
    const int generation = ++m_generation;
    m_playDone = m_windowOver = m_answered = false;
    m_timing->after(int(p->onsetMs - now), [this, generation] { present(generation); });
}

void HearingSession::present(int generation)
{
    if (generation != m_generation || m_state != State::Running || !m_procedure || !m_procedure->current())
        return;
    const Presentation p = *m_procedure->current();
    if (p.silent) {
        m_playDone = true;
    } else {
        QPointer<HearingSession> self(this);
        m_player.play(HearingFormat(), Bytes(StimulusFrames(p, m_procedure->ceilingDb())), false,
                      [this, self, generation](bool whole) {
                          if (self)
                              onGuiThread([this, generation, whole] { played(generation, whole); });
                      });
    }
    m_timing->after(int(std::max<int64_t>(0, p.closesMs - m_timing->now())), [this, generation] { windowClosed(generation); });
}

void HearingSession::played(int generation, bool whole)
{
    if (generation != m_generation || m_state != State::Running)
        return;
    if (!whole)
        return outage();
    m_playDone = true;
    if (m_answered || m_windowOver)
        conclude();
}

void HearingSession::windowClosed(int generation)
{
    if (generation != m_generation || m_state != State::Running)
        return;
    m_windowOver = true;
    if (m_playDone)
        conclude();
}

void HearingSession::answer()
{
    if (m_state != State::Running || !m_procedure || !m_procedure->current())
        return;
    const int64_t now = m_timing->now();
    const Presentation &p = *m_procedure->current();
    m_procedure->answer(now);
    // An answer in time ends the presentation, once its sound was heard whole.
    if (now >= p.onsetMs && now <= p.closesMs) {
        m_answered = true;
        if (m_playDone)
            conclude();
    }
}

void HearingSession::conclude()
{
    ++m_generation;
    m_procedure->close();
    scheduleNext();
}

void HearingSession::outage()
{
    // Unheard: no answer, and the presentation comes again later.
    ++m_generation;
    m_player.stop();
    m_procedure->cancel();
    setState(State::Outage);
}

void HearingSession::togglePause()
{
    if (m_state == State::Running) {
        ++m_generation; // whatever was waiting is dropped
        m_player.stop();
        m_procedure->cancel();
        setState(State::Paused);
        return;
    }
    if (m_state != State::Paused && m_state != State::Outage)
        return;
    // Goes on once sound can be played; else the outage stands.
    setState(State::Resuming);
    const int generation = ++m_generation;
    QPointer<HearingSession> self(this);
    m_player.check(HearingFormat(), [this, self, generation](bool back) {
        if (!self)
            return;
        onGuiThread([this, generation, back] {
            if (generation != m_generation || m_state != State::Resuming)
                return;
            setState(back ? State::Running : State::Outage);
            if (back)
                scheduleNext();
        });
    });
}

void HearingSession::playCalibration(int ceilingDb, std::optional<Ear> ear)
{
    if (m_state == State::Running || m_state == State::Resuming)
        return;
    const int which = ++m_calibration;
    m_calibrating = true;
    emit calibrationChanged(true, false);
    QPointer<HearingSession> self(this);
    // One second, a whole number of periods, again and again.
    m_player.play(HearingFormat(), Bytes(CalibrationFrames(ceilingDb, ear, 1, false)), true,
                  [this, self, which](bool whole) {
                      if (!self)
                          return;
                      onGuiThread([this, which, whole] {
                          if (which != m_calibration || !m_calibrating)
                              return;
                          // Ended by itself: it could not be heard.
                          m_calibrating = false;
                          emit calibrationChanged(false, !whole);
                      });
                  });
}

void HearingSession::stopCalibration()
{
    if (!m_calibrating)
        return;
    ++m_calibration;
    m_calibrating = false;
    m_player.stop();
    emit calibrationChanged(false, false);
}
