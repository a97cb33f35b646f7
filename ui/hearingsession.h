#pragma once
// A hearing test as it runs: the procedure (hearingtest/), its clock and
// timers, pauses, and the sounds, played on a thread of their own through the
// output handed in, so that an answer, Escape or closing the window is taken
// the moment it is given. A presentation that was not heard whole (no sound
// server, one that hangs or went away, a suspended sink) counts for nothing:
// the test stops at once and goes on only when the user resumes and sound is
// back. Nothing it plays is louder than the ceiling.

#include "hearingtest/procedure.h"
#include "sound/audiooutput.h"
#include "sound/backgroundplayer.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// The clock and timers of a session: the real ones, or a test's.
class HearingTestTiming {
public:
    virtual ~HearingTestTiming() = default;
    virtual int64_t now() = 0; // milliseconds
    virtual void after(int milliseconds, std::function<void()> action) = 0;
};

class HearingSession : public QObject {
    Q_OBJECT
public:
    enum class State {
        Idle,       // no test
        Running,    // waiting for or playing a presentation
        Paused,     // by the user (Escape)
        Outage,     // a sound was not heard whole: stopped until resumed
        Resuming,   // asking whether sound is back
        Finished,
    };

    // The output is used from the session's player thread only, at the
    // stimuli's own level (its volume is set to full here); `timing` none:
    // the steady clock and Qt's timers.
    explicit HearingSession(AudioOutput &output, HearingTestTiming *timing = nullptr, QObject *parent = nullptr);
    ~HearingSession() override;

    void start(const hearing::Settings &settings);
    // The listener heard something, now.
    void answer();
    // Escape: pauses a running test, resumes a paused or stopped one (once
    // sound is back).
    void togglePause();
    // Ends the test under way without a result.
    void abort();

    // The calibration tone: 1 kHz at -30 dBFS (or the ceiling, if lower) on
    // both ears, or on one, until stopCalibration(). A tone that cannot be
    // heard ends it and says so (calibrationChanged(false, true)).
    void playCalibration(int ceilingDb, std::optional<hearing::Ear> ear = std::nullopt);
    void stopCalibration();
    bool calibrating() const { return m_calibrating; }

    State state() const { return m_state; }
    // The clock and timers the session runs on (also for the window's own).
    HearingTestTiming &timing() { return *m_timing; }
    const hearing::Procedure *procedure() const { return m_procedure.get(); }
    // Whether a sound plays or waits to start (for tests).
    bool soundBusy() const { return m_player.busy(); }

signals:
    void stateChanged(State state);
    void progressChanged(const hearing::Progress &progress);
    void finished();
    void calibrationChanged(bool playing, bool failed);

private:
    void setState(State state);
    void scheduleNext();
    void present(int generation);
    void played(int generation, bool whole);
    void windowClosed(int generation);
    void conclude();
    void outage();
    // Runs `action` on this object's thread, from the player's.
    void onGuiThread(std::function<void()> action);

    std::unique_ptr<HearingTestTiming> m_ownTiming;
    HearingTestTiming *m_timing;
    BackgroundPlayer m_player;
    std::unique_ptr<hearing::Procedure> m_procedure;
    State m_state = State::Idle;
    int m_generation = 0; // timers and sounds of an older generation do nothing
    bool m_playDone = false;
    bool m_windowOver = false;
    bool m_answered = false;
    bool m_calibrating = false;
    int m_calibration = 0; // which calibration tone is the current one
};

// The frame format of everything the hearing test plays: float stereo.
PcmFormat HearingFormat();
