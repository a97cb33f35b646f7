#pragma once
// The "Messen" window: loudspeakers and rooms measured with a sweep, and
// the test signals played. Page "Messung": the output and the input (the
// sound server's sinks and sources), a level under the ceiling, the sweep's
// length; the measurement runs on a thread of its own (the window answers
// and can stop it); the response and the second and third harmonics on a
// log-frequency plot with latency, polarity and signal-to-noise ratio; saved
// (response and distortion CSV, the plot as PNG, the impulse response) under
// the data folder, each file whole or not at all; earlier measurements drawn
// beneath. Page "Signal": a test signal (sine, sweep, white or pink noise,
// polarity pulses, the channel check) on both channels or one, at a level
// under the ceiling, until stopped. Nothing plays louder than the ceiling the
// user sees.

#include "analysis/measure.h"
#include "sound/backgroundplayer.h"
#include "ui/responseplot.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class AudioOutput;
class MeasuringDevice;

class MeasureWindow : public QWidget {
    Q_OBJECT
public:
    // Measurements through `device`, signals through `signalOutput` (from a
    // player thread of the window's own). `folder` none: the program's data
    // folder, "messungen" in it.
    MeasureWindow(MeasuringDevice &device, AudioOutput &signalOutput, const QString &folder = QString());
    ~MeasureWindow() override;

    QSpinBox *ceiling;
    QTabWidget *tabs;
    // Messung.
    QComboBox *output, *input;
    QPushButton *refreshButton, *measureButton, *saveButton;
    QSpinBox *level, *seconds;
    QLabel *statusLabel, *resultLabel;
    ResponsePlot *plot;
    QListWidget *earlier;
    // Signal.
    QComboBox *signalKind, *channel;
    QSpinBox *frequency, *fromHz, *toHz, *signalLevel;
    QPushButton *playButton;
    QLabel *signalStatus;

    bool measuring() const { return m_worker.joinable() && !m_done; }
    bool playing() const { return m_playing; }
    const QString &folder() const { return m_folder; }

signals:
    void measurementEnded();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void refreshDevices();
    void startOrStop();
    void finished(const analysis::MeasureOutcome &outcome);
    void save();
    void loadEarlier();
    void redraw();
    void ceilingChanged();
    void playOrStop();
    void stopSignal();
    void joinWorker();

    MeasuringDevice &m_device;
    QString m_folder;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    bool m_done = true;
    std::optional<analysis::MeasureOutcome> m_last;
    QString m_lastName; // the saved files' common start, once saved
    BackgroundPlayer m_player;
    bool m_playing = false;
    uint64_t m_playId = 0;
};
