#pragma once
// The "Hörtest" window: a per-ear hearing threshold test. Its pages: the
// introduction in short steps with a calibration tone that plays until it is
// stopped; a check that left and right are right; the test (Space or
// "Gehört" to answer while a tone plays or just after, Escape to pause and
// go on); and the results as a table and an audiogram, explained for a
// layperson, saved as CSV and PNG and compared with earlier ones, which can
// also be looked at without a new test. The running test is a HearingSession;
// the window never waits for a sound. Nothing it plays is louder than the
// ceiling the user sees.

#include "hearingtest/procedure.h"
#include "hearingtest/results.h"
#include "ui/audiogram.h"
#include "ui/hearingsession.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedLayout;
class QTableWidget;
class AudioOutput;

class HearingTestWindow : public QWidget {
    Q_OBJECT
public:
    // The sounds go to `output`, from a thread of the session's own; `timing`
    // none: the steady clock and Qt's timers. `folder` none: the program's
    // data folder, "hoertest" in it.
    explicit HearingTestWindow(AudioOutput &output, HearingTestTiming *timing = nullptr, const QString &folder = QString());
    ~HearingTestWindow() override;

    enum Page { IntroPage, SidesPage, TestPage, ResultsPage };
    Page page() const;

    // The introduction.
    QLabel *durationLabel, *calibrationLabel;
    QPushButton *calibrateButton, *startButton, *earlierButton;
    QSpinBox *ceiling;
    QCheckBox *extended;
    // Left and right.
    QLabel *sidesLabel;
    QPushButton *sidesRightButton, *sidesAgainButton;
    // The test.
    QLabel *progressLabel, *stateLabel;
    QPushButton *heardButton, *pauseButton;
    // The results.
    QLabel *titleLabel, *hintsLabel, *savedLabel;
    QTableWidget *table;
    AudiogramView *audiogram;
    QListWidget *earlier;
    QPushButton *againButton, *backButton;

    HearingSession &session() { return *m_session; }
    const hearing::Procedure *procedure() const { return m_session->procedure(); }
    bool paused() const;
    // Only these frequencies, in place of the usual ones (for checks).
    std::vector<int> onlyFrequencies;
    // The seed of waits and catch trials; 0: from the clock (for checks).
    uint64_t seed = 0;
    // The results listed (newest first): the one shown, and those drawn beneath.
    const std::vector<hearing::Result> &results() const { return m_results; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    std::vector<int> frequencies() const;
    void showPage(Page page);
    void toggleCalibration();
    void checkSides();
    void sidesStep(int run, int step);
    void startTest();
    void sessionStateChanged(HearingSession::State state);
    void testFinished();
    void showResult(size_t index);
    void drawCompared();
    QString save(const hearing::Result &result);
    void loadEarlier(const QString &except);

    QString m_folder;
    QStackedLayout *m_pages;
    std::unique_ptr<HearingSession> m_session;
    std::vector<hearing::Result> m_results; // newest first
    size_t m_shown = 0;
    QString m_skipped; // a note on files passed over
    int m_sidesRun = 0; // the left/right check under way; older timers do nothing
};

// "Frequenz 4 von 8, linkes Ohr".
QString ProgressText(const hearing::Progress &p);
// The sentences under the results: unreliable ears, uncertain frequencies,
// ears apart, nothing heard.
QString ResultHints(const hearing::Result &r, int frequenciesApart);
// "Der Test dauert etwa 11 bis 16 Minuten." for this many frequencies.
QString DurationText(int frequencies);
