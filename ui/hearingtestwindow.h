#pragma once
// The "Hörtest" window: a per-ear hearing threshold test (hearingtest/) with
// a calibration tone, the test itself (Space or "Gehört" to answer, Escape to
// pause), and the results as a table and an audiogram, saved as CSV and PNG
// in the program's data folder and compared with earlier ones. Nothing it
// plays is louder than the ceiling the user sees.

#include "hearingtest/procedure.h"
#include "hearingtest/results.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedLayout;
class QTableWidget;
class AudiogramView;

// The window's clock and timers: the real ones, or a test's.
class HearingTestTiming {
public:
    virtual ~HearingTestTiming() = default;
    virtual int64_t now() = 0; // milliseconds
    virtual void after(int milliseconds, std::function<void()> action) = 0;
};

class HearingTestWindow : public QWidget {
    Q_OBJECT
public:
    // `timing` none: the steady clock and Qt's timers. `folder` none: the
    // program's data folder, "hoertest" in it.
    explicit HearingTestWindow(HearingTestTiming *timing = nullptr, const QString &folder = QString());
    ~HearingTestWindow() override;

    QPushButton *calibrateButton, *startButton, *heardButton, *pauseButton, *againButton;
    QSpinBox *ceiling;
    QCheckBox *extended;
    QLabel *progressLabel, *stateLabel, *hintsLabel, *savedLabel;
    QTableWidget *table;
    QListWidget *earlier;
    AudiogramView *audiogram;

    void calibrate();
    void start();
    void heard();
    void togglePause();
    bool paused() const { return m_paused; }
    bool running() const { return m_procedure != nullptr && !m_procedure->finished(); }
    const hearing::Procedure *procedure() const { return m_procedure.get(); }
    QString resultsFolder() const { return m_folder; }
    // Only these frequencies, in place of the usual ones (for checks).
    std::vector<int> onlyFrequencies;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void scheduleNext();
    void present(const hearing::Presentation &p, int generation);
    void closePresentation(int generation);
    void showResults();
    void loadEarlier();
    void playFloat(const std::vector<float> &frames);

    std::unique_ptr<HearingTestTiming> m_ownTiming;
    HearingTestTiming *m_timing;
    QString m_folder;
    QStackedLayout *m_pages;
    std::unique_ptr<hearing::Procedure> m_procedure;
    std::optional<hearing::Presentation> m_current;
    int m_generation = 0; // timers of an older generation do nothing
    bool m_paused = false;
    std::vector<hearing::Result> m_earlier;
};

// The audiogram of the current result and the earlier ones ticked.
class AudiogramView : public QWidget {
public:
    explicit AudiogramView(QWidget *parent = nullptr);
    void show(const hearing::Result &current, const std::vector<hearing::Result> &earlier);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    hearing::Result m_current;
    std::vector<hearing::Result> m_earlier;
};

// "Frequenz 4 von 8, linkes Ohr".
QString ProgressText(const hearing::Progress &p);
// A threshold as the table shows it: "-75 dBFS", "nicht gehört", "≤ -110 dBFS".
QString ThresholdText(const std::optional<hearing::Threshold> &t);
// The sentences under the results: unreliable ears, ears apart.
QString ResultHints(const hearing::Result &r, int frequenciesApart);
