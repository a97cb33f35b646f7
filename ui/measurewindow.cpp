/*
 * Runs a loudspeaker measurement and a test signal generator behind two tabs, with one ceiling
 * that limits the level settings of both. A measurement runs on a worker thread, which reads only
 * a copy of the settings and a stop flag; its outcome is queued back to the window's thread, where
 * finished() joins the worker, keeps the outcome and redraws. Saving writes that outcome as a set
 * of files, and the list of earlier measurements is read back from the same folder for comparison.
 * A signal is rendered whole into memory and handed to the player, with a running number that
 * tells a late end report from a current one. A measurement and a signal exclude each other:
 * starting the first stops the second, and the second refuses to start during the first.
 */
#include "ui/measurewindow.h"

#include "analysis/resultfiles.h"
#include "base/safefile.h"
#include "hearingtest/procedure.h"
#include "sound/measuring.h"
#include "testsignal/testsignal.h"
#include "ui/pagekit.h"
#include "widgets/buttonkeys.h"
#include "widgets/qtext.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <tuple>

using namespace analysis;

namespace {

// Lower bound of the ceiling and of both level boxes alike. The ceiling can therefore not pull a
// level's maximum below its minimum, which would make Qt move the minimum as well.
constexpr int kLowestLevelDb = -60;
// Used for rendering, for playing and for the length of the pause after a sweep, which have to
// agree. Half of it, 24000 Hz, lies above the 20000 Hz that the frequency boxes allow.
constexpr int32_t kSignalRate = 48000;
// Earlier measurements drawn beneath the current one, at the most.
constexpr int kMostCompared = 4;

// A control in a form, its label its buddy, named for screen readers.
template <typename Control>
Control *Field(QFormLayout *form, const QString &caption, Control *control)
{
    auto *label = new QLabel(caption);
    // The buddy makes the letter after "&" in the caption move the focus to the control.
    label->setBuddy(control);
    // The accessible name is the caption without its markers: "&Obergrenze (dBFS):" becomes
    // "Obergrenze (dBFS)".
    control->setAccessibleName(QString(caption).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    form->addRow(label, control);
    return control;
}

QSpinBox *Spin(int low, int high, int value)
{
    auto *spin = new QSpinBox;
    spin->setRange(low, high);
    spin->setValue(value);
    return spin;
}

// German notation whatever the system's locale: 3.14159 with two decimals gives "3,14", and 10000
// with none gives "10.000".
QString Number(double v, int decimals) { return QLocale(QLocale::German).toString(v, 'f', decimals); }

// "17.12.2026, 07:30" of "messung-2026-12-17T07-30-05-response.csv".
QString WhenOf(const QString &name)
{
    // Skips the 8 characters of "messung-" and reads the 19 of the time. A number added for a
    // second save in the same second comes after these, so both entries show the same time. A name
    // that holds no valid time is shown as it is.
    const QDateTime when = QDateTime::fromString(name.mid(8, 19), QStringLiteral("yyyy-MM-ddTHH-mm-ss"));
    return when.isValid() ? when.toString(QStringLiteral("dd.MM.yyyy, HH:mm:ss")) : name;
}

// The level at the exciting frequency plus a harmonic's level over it.
ResponseCurve Harmonic(const ChannelResult &r, int k, const QString &name, QColor colour)
{
    ResponseCurve c{name, {}, colour, false, 1.2};
    // The two lists are matched by index, and the loop ends with the shorter one. The harmonics
    // are stored from the second on, so k = 2 reads entry 0 and k must be at least 2. With a
    // response of -20 dB and a harmonic at -40 dB the point lies at -60 dB. Frequencies without a
    // value for this harmonic are left out of the curve.
    for (size_t i = 0; i < r.distortion.size() && i < r.response.size(); ++i)
        if (const auto &h = r.distortion[i].harmonicDb[k - 2])
            c.points.emplace_back(r.response[i].frequency, r.response[i].levelDb + *h);
    return c;
}

// The values are the row numbers of the signalKind box and are compared with its currentIndex(),
// so the order here must be that of the addItems() call in the constructor. ChannelCheck is
// handled by the default branch in playOrStop().
enum SignalKind { Sine, Sweep, White, Pink, PinkBand, Polarity, ChannelCheck };

} // namespace

// The comma expression sets the output's volume before m_player is built on that same output. The
// device and the output are taken by reference and have to outlive the window.
MeasureWindow::MeasureWindow(MeasuringDevice &device, AudioOutput &signalOutput, const QString &folder)
    : m_device(device), m_folder(folder), m_player((signalOutput.setVolume(65535, 65535), signalOutput))
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/messungen");
    ClickPushButtonsOnEnter();
    setWindowTitle(QStringLiteral("Messen"));
    setAccessibleName(QStringLiteral("Messen"));
    auto *layout = new QVBoxLayout(this);

    auto *top = new QFormLayout;
    // The level boxes below start with the ceiling's initial value as their maximum, so
    // ceilingChanged() need not run until the ceiling is first moved.
    ceiling = Field(top, QStringLiteral("&Obergrenze (dBFS):"),
                    Spin(kLowestLevelDb, hearing::kHighestCeilingDb, hearing::kDefaultCeilingDb));
    ceiling->setAccessibleDescription(QStringLiteral("Lauter als diese Grenze spielt das Fenster nie."));
    ceiling->setToolTip(ceiling->accessibleDescription());
    layout->addLayout(top);
    tabs = new QTabWidget;
    layout->addWidget(tabs, 1);

    // Messung.
    auto *measurePage = new QWidget;
    auto *m = new QVBoxLayout(measurePage);
    auto *form = new QFormLayout;
    output = Field(form, QStringLiteral("&Ausgang:"), new QComboBox);
    input = Field(form, QStringLiteral("&Eingang:"), new QComboBox);
    level = Field(form, QStringLiteral("&Pegel (dBFS):"), Spin(kLowestLevelDb, hearing::kDefaultCeilingDb, -20));
    level->setAccessibleDescription(QStringLiteral("Der Spitzenpegel des Sweeps, höchstens die Obergrenze."));
    seconds = Field(form, QStringLiteral("&Länge des Sweeps (s):"), Spin(1, 60, 10));
    m->addLayout(form);
    auto *buttons = new QHBoxLayout;
    refreshButton = Button(QStringLiteral("Geräte &neu einlesen"));
    measureButton = Button(QStringLiteral("&Messen"));
    saveButton = Button(QStringLiteral("&Speichern"));
    // Stays off until finished() has a successful outcome to save.
    saveButton->setEnabled(false);
    for (QPushButton *b : {measureButton, saveButton, refreshButton})
        buttons->addWidget(b);
    buttons->addStretch();
    m->addLayout(buttons);
    statusLabel = Text();
    resultLabel = Text();
    m->addWidget(statusLabel);
    m->addWidget(resultLabel);
    plot = new ResponsePlot;
    m->addWidget(plot, 1);
    auto *earlierLabel = new QLabel(QStringLiteral("&Frühere Messungen zum Vergleich:"));
    earlier = new QListWidget;
    earlier->setAccessibleName(QStringLiteral("Frühere Messungen zum Vergleich"));
    earlier->setMaximumHeight(110);
    earlierLabel->setBuddy(earlier);
    m->addWidget(earlierLabel);
    m->addWidget(earlier);
    tabs->addTab(measurePage, QStringLiteral("Mess&ung"));

    // Signal.
    auto *signalPage = new QWidget;
    auto *sig = new QVBoxLayout(signalPage);
    auto *signalForm = new QFormLayout;
    signalKind = Field(signalForm, QStringLiteral("&Art:"), new QComboBox);
    signalKind->addItems({QStringLiteral("Sinus"), QStringLiteral("Sweep (exponentiell)"), QStringLiteral("Weißes Rauschen"),
                          QStringLiteral("Rosa Rauschen"), QStringLiteral("Rosa Rauschen im Band (Von–Bis)"),
                          QStringLiteral("Polaritätsimpulse"),
                          QStringLiteral("Kanaltest (links, rechts)")});
    frequency = Field(signalForm, QStringLiteral("&Frequenz (Hz):"), Spin(20, 20000, 1000));
    fromHz = Field(signalForm, QStringLiteral("&Von (Hz):"), Spin(20, 20000, 20));
    toHz = Field(signalForm, QStringLiteral("&Bis (Hz):"), Spin(20, 20000, 20000));
    channel = Field(signalForm, QStringLiteral("&Kanal:"), new QComboBox);
    channel->addItems({QStringLiteral("beide"), QStringLiteral("links"), QStringLiteral("rechts")});
    signalLevel = Field(signalForm, QStringLiteral("P&egel (dBFS):"), Spin(kLowestLevelDb, hearing::kDefaultCeilingDb, -30));
    signalLevel->setAccessibleDescription(QStringLiteral("Spitzenpegel; beim Rauschen der Effektivwert. Nie über der Obergrenze."));
    sig->addLayout(signalForm);
    playButton = Button(QStringLiteral("Ab&spielen"));
    auto *playRow = new QHBoxLayout;
    playRow->addWidget(playButton);
    playRow->addStretch();
    sig->addLayout(playRow);
    signalStatus = Text(QStringLiteral("Das Signal spielt, bis Sie es anhalten."));
    sig->addWidget(signalStatus);
    sig->addStretch();
    tabs->addTab(signalPage, QStringLiteral("S&ignal"));

    auto kindChanged = [this] {
        const int k = signalKind->currentIndex();
        frequency->setEnabled(k == Sine);
        fromHz->setEnabled(k == Sweep || k == PinkBand);
        toHz->setEnabled(k == Sweep || k == PinkBand);
    };
    connect(signalKind, &QComboBox::currentIndexChanged, this, kindChanged);
    // Called once by hand, because the connection reports only later changes and the boxes must
    // fit the first kind from the start.
    kindChanged();
    connect(ceiling, &QSpinBox::valueChanged, this, &MeasureWindow::ceilingChanged);
    connect(refreshButton, &QPushButton::clicked, this, &MeasureWindow::refreshDevices);
    connect(measureButton, &QPushButton::clicked, this, &MeasureWindow::startOrStop);
    connect(saveButton, &QPushButton::clicked, this, &MeasureWindow::save);
    // Ticking or unticking an entry arrives here as a change of the item. loadEarlier() blocks
    // this signal while it fills the list.
    connect(earlier, &QListWidget::itemChanged, this, &MeasureWindow::redraw);
    connect(playButton, &QPushButton::clicked, this, &MeasureWindow::playOrStop);
    // A changed setting ends the signal that plays: it would no longer be the one shown.
    for (QComboBox *c : {signalKind, channel})
        connect(c, &QComboBox::currentIndexChanged, this, &MeasureWindow::stopSignal);
    for (QSpinBox *s : {frequency, fromHz, toHz, signalLevel})
        connect(s, &QSpinBox::valueChanged, this, &MeasureWindow::stopSignal);

    // These two come last because they write to the status label, the list and the plot, which
    // must exist by then.
    refreshDevices();
    loadEarlier();
    resize(820, 760);
}

MeasureWindow::~MeasureWindow()
{
    // The worker uses the device, m_stop and the window itself, so it has to end before the
    // members go. Setting the flag first lets the join return without waiting for a full
    // measurement. An outcome still queued for the window is dropped by Qt when the object is
    // destroyed.
    m_stop = true;
    joinWorker();
    m_player.stop();
}

void MeasureWindow::joinWorker()
{
    // False when no thread was ever started or the last one is already joined, so this may be
    // called at any time. A std::thread that is still joinable must be neither assigned over nor
    // destroyed, as either ends the program.
    if (m_worker.joinable())
        m_worker.join();
}

void MeasureWindow::closeEvent(QCloseEvent *e)
{
    // Closing ends a measurement and a signal at once.
    m_stop = true;
    // Only the signal ends right here. The worker is merely asked to stop and is joined later by
    // finished() or the destructor, so closing does not block.
    stopSignal();
    QWidget::closeEvent(e);
}

void MeasureWindow::ceilingChanged()
{
    // Never above the ceiling: the levels follow it down.
    const int top = std::min(ceiling->value(), hearing::kHighestCeilingDb);
    // A lower maximum pulls the value down with it. With the signal at -30 and the ceiling moved
    // to -40, the level becomes -40, and that change stops the playing signal through
    // stopSignal(). Raising the ceiling again leaves the levels where they are.
    level->setMaximum(top);
    signalLevel->setMaximum(top);
}

void MeasureWindow::refreshDevices()
{
    const SoundDevices found = m_device.devices();
    for (auto [combo, list, fallback] : {std::tuple{output, &found.sinks, found.defaultSink},
                                         std::tuple{input, &found.sources, found.defaultSource}}) {
        // The user's choice is remembered by device name, not by row, since the rows may differ
        // after the new reading. It is empty at the first call, and then the server's default is
        // chosen.
        const QString kept = combo->currentData().toString();
        combo->clear();
        for (const SoundDevice &d : *list)
            combo->addItem(Q(d.description), Q(d.name));
        int at = combo->findData(kept.isEmpty() ? Q(fallback) : kept);
        if (at < 0)
            at = combo->findData(Q(fallback));
        // Order of choice: the device selected before, the default if that one has gone, then the
        // first row. In an empty box row 0 does not exist, and Qt leaves nothing selected.
        combo->setCurrentIndex(std::max(at, 0));
    }
    if (!found.reached)
        Say(statusLabel, QStringLiteral("Kein Tonserver erreichbar (PulseAudio oder PipeWire)."));
    else if (found.sinks.empty() || found.sources.empty())
        Say(statusLabel, QStringLiteral("Der Tonserver hat keinen Ausgang oder keinen Eingang."));
    else if (!measuring())
        Say(statusLabel, QStringLiteral("Bereit. Mikrofon vor den Lautsprecher stellen und „Messen“ wählen."));
}

void MeasureWindow::startOrStop()
{
    if (measuring()) {
        // Only asks for the end. The button keeps its caption until finished() has received the
        // outcome and resets it.
        m_stop = true;
        Say(statusLabel, QStringLiteral("Wird abgebrochen …"));
        return;
    }
    // m_worker must hold no joinable thread before a new one is assigned below.
    joinWorker();
    stopSignal();
    MeasureSettings settings;
    settings.seconds = seconds->value();
    // The lower of the two boxes counts, even though ceilingChanged() already limits the level
    // box.
    settings.levelDb = std::min(level->value(), ceiling->value());
    settings.sink = S(output->currentData().toString());
    settings.source = S(input->currentData().toString());
    // Must be cleared before the thread starts: an earlier abort or a closed window leaves the
    // flag set, and the new measurement would take it as its own.
    m_stop = false;
    m_done = false;
    measureButton->setText(QStringLiteral("Messung a&bbrechen"));
    measureButton->setAccessibleName(QStringLiteral("Messung abbrechen"));
    saveButton->setEnabled(false);
    refreshButton->setEnabled(false); // the device serves one call at a time
    Say(statusLabel, QStringLiteral("Messung läuft: der Sweep spielt %1 s, dann wird ausgewertet …").arg(settings.seconds + 1));
    // The settings are captured by value, so the worker touches no widget and later changes in the
    // form do not affect the running measurement.
    m_worker = std::thread([this, settings] {
        MeasureOutcome outcome = Measure(m_device, settings, &m_stop);
        // Posts the outcome to the window's event loop, because widgets may be used only in the
        // GUI thread. This is the worker's last act.
        QMetaObject::invokeMethod(this, [this, outcome = std::move(outcome)] { finished(outcome); }, Qt::QueuedConnection);
    });
}

void MeasureWindow::finished(const MeasureOutcome &outcome)
{
    m_done = true;
    // The worker has already posted its outcome and is about to return, so this wait is short.
    joinWorker();
    refreshButton->setEnabled(true);
    measureButton->setText(QStringLiteral("&Messen"));
    measureButton->setAccessibleName(QStringLiteral("Messen"));
    if (!outcome.ok) {
        // An abort also arrives as an outcome that is not ok; the stop flag tells it from a real
        // failure.
        Say(statusLabel, m_stop ? QStringLiteral("Messung abgebrochen.")
                                : QStringLiteral("Messung nicht möglich: %1.").arg(Q(outcome.german)));
    } else {
        // The new outcome is stored and the saved name cleared before loadEarlier() below, which
        // relies on both: it no longer hides the file saved last, and its closing redraw() shows
        // the new curves.
        m_last = outcome;
        m_lastName.clear();
        const ChannelResult &r = outcome.results[0];
        Say(statusLabel, QStringLiteral("Gemessen, noch nicht gespeichert."));
        // The latency is turned from samples into milliseconds: 480 samples at a rate of 48000 are
        // shown as "10,00".
        Say(resultLabel, QStringLiteral("Latenz: %1 ms · Polarität: %2 · Störabstand: %3 dB · Aufnahme bis %4 dBFS")
                             .arg(Number(r.latencySamples * 1000 / outcome.sweepInfo.rate, 2),
                                  r.inverted ? QStringLiteral("vertauscht") : QStringLiteral("richtig"),
                                  Number(r.snrDb, 1), Number(r.peakDbfs, 1)));
        saveButton->setEnabled(true);
        loadEarlier(); // the one saved before is an earlier one now
    }
    // Sent after success, failure and abort alike, once the widgets are up to date.
    emit measurementEnded();
}

void MeasureWindow::redraw()
{
    // The compared curves go in first and those of the current measurement after them.
    std::vector<ResponseCurve> curves;
    int compared = 0;
    // The list runs from the newest down, so with more than four entries ticked the newest four
    // readable ones are drawn. A file that cannot be opened or parsed is passed over and uses up
    // none of the four places.
    for (int i = 0; i < earlier->count() && compared < kMostCompared; ++i) {
        QListWidgetItem *item = earlier->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        QFile file(item->data(Qt::UserRole).toString());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const auto points = ParseResponseCsv(SBytes(file.readAll()));
        if (!points)
            continue;
        // The hue follows the count of curves drawn so far: 30, 100, 170 and 240.
        ResponseCurve c{item->text(), {}, QColor::fromHsv(30 + 70 * compared, 60, 150), true, 1.5};
        for (const ResponsePoint &p : *points)
            c.points.emplace_back(p.frequency, p.levelDb);
        curves.push_back(std::move(c));
        ++compared;
    }
    QString description = QStringLiteral("Noch keine Messung.");
    if (m_last) {
        const ChannelResult &r = m_last->results[0];
        ResponseCurve response{QStringLiteral("Frequenzgang"), {}, QColor(20, 80, 200), false, 2.5};
        for (const ResponsePoint &p : r.response)
            response.points.emplace_back(p.frequency, p.levelDb);
        curves.push_back(std::move(response));
        curves.push_back(Harmonic(r, 2, QStringLiteral("2. Harmonische"), QColor(220, 110, 0)));
        curves.push_back(Harmonic(r, 3, QStringLiteral("3. Harmonische"), QColor(30, 150, 60)));
        QStringList at;
        // Takes the first point at or above each frequency, which relies on points in rising
        // order. A frequency above the last point is left out of the text.
        for (double f : {100.0, 1000.0, 10000.0})
            for (const ResponsePoint &p : r.response)
                if (p.frequency >= f) {
                    at << QStringLiteral("bei %1 Hz %2 dB").arg(Number(f, 0), Number(p.levelDb, 1));
                    break;
                }
        description = QStringLiteral("Frequenzgang: %1.").arg(at.join(QStringLiteral(", ")));
    }
    if (compared > 0)
        description += QStringLiteral(" Zum Vergleich: %1 frühere Messung(en).").arg(compared);
    plot->show(std::move(curves), description);
}

void MeasureWindow::save()
{
    if (!m_last)
        return;
    QDir().mkpath(m_folder);
    const ChannelResult &r = m_last->results[0];
    QByteArray image;
    {
        // The image is made in memory so that it goes through the same WriteNewFile() as the other
        // files. The inner block closes the buffer before the bytes are used. It shows the curves
        // now in the plot, ticked earlier ones included.
        QBuffer buffer(&image);
        buffer.open(QIODevice::WriteOnly);
        ResponseImage(plot->curves()).save(&buffer, "PNG");
    }
    const QString stem = QStringLiteral("messung-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss"));
    // The first entry decides whether a name is free, as the loop below moves on to another name
    // only when this file already exists.
    const std::vector<std::pair<QString, std::string>> files = {
        {QStringLiteral("-response.csv"), ResponseCsv(r)},
        {QStringLiteral("-distortion.csv"), DistortionCsv(r)},
        {QStringLiteral("-ir.wav"), ImpulseWav(m_last->results, m_last->sweepInfo.rate)},
        {QStringLiteral(".png"), SBytes(image)},
    };
    // Never over an earlier measurement: one saved in the same second gets a name of its own.
    for (int n = 1; n < 1000; ++n) {
        // The first try uses the plain time, the next ones add "-2", "-3" and so on.
        const QString name = n == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(n);
        int error = 0;
        QStringList written;
        for (const auto &[end, bytes] : files) {
            const QString path = QDir(m_folder).filePath(name + end);
            if (!WriteNewFile(S(path), bytes, &error))
                break;
            written << path;
        }
        // A set counts as saved only when each of its files was written. Only then is the name
        // kept, which makes loadEarlier() leave this measurement out of the list.
        if (written.size() == int(files.size())) {
            m_lastName = name;
            Say(statusLabel, QStringLiteral("Gespeichert in %1: %2-response.csv, -distortion.csv, -ir.wav und .png")
                                 .arg(m_folder, name));
            saveButton->setEnabled(false);
            loadEarlier();
            return;
        }
        for (const QString &path : written) // what was written of a set that could not be finished
            QFile::remove(path);
        // Another name helps only if the very first file was already there. Any other error, or a
        // clash further into the set, ends the attempt with a message.
        if (error != EEXIST || !written.isEmpty()) {
            Say(statusLabel, QStringLiteral("Die Messung konnte nicht gespeichert werden (%1): %2")
                                 .arg(m_folder, QString::fromLocal8Bit(std::strerror(error))));
            return;
        }
    }
    Say(statusLabel, QStringLiteral("Die Messung konnte nicht gespeichert werden: zu viele Messungen derselben Sekunde."));
}

void MeasureWindow::loadEarlier()
{
    // Ticks are remembered by full path, so they survive the rebuilding of the list; files that
    // were not listed before start unticked.
    QSet<QString> checked;
    for (int i = 0; i < earlier->count(); ++i)
        if (earlier->item(i)->checkState() == Qt::Checked)
            checked.insert(earlier->item(i)->data(Qt::UserRole).toString());
    // Without this, each setCheckState() below would trigger a redraw() that reads the ticked
    // files again. One redraw at the end takes their place.
    const QSignalBlocker quiet(earlier);
    earlier->clear();
    QStringList names = QDir(m_folder).entryList({QStringLiteral("messung-*-response.csv")}, QDir::Files, QDir::Name);
    // The time in the names runs from year to second, so sorting by name sorts by time, and
    // reversing puts the newest on top.
    std::reverse(names.begin(), names.end());
    for (const QString &name : names) {
        // "-response" is part of the comparison so that a sibling from the same second, whose name
        // goes on with "-2-response", is not hidden too.
        if (!m_lastName.isEmpty() && name.startsWith(m_lastName + QStringLiteral("-response")))
            continue; // the one shown
        auto *item = new QListWidgetItem(WhenOf(name), earlier);
        const QString path = QDir(m_folder).filePath(name);
        item->setData(Qt::UserRole, path);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked.contains(path) ? Qt::Checked : Qt::Unchecked);
    }
    redraw();
}

void MeasureWindow::stopSignal()
{
    // Changed settings call this as well. With nothing playing it returns early and leaves the
    // status text, perhaps a reason for a refusal, in place.
    if (!m_playing)
        return;
    m_playing = false;
    // Makes the number held by the stopped signal's callback stale, so that its late report cannot
    // change the button or the status of a newer signal.
    ++m_playId;
    m_player.stop();
    playButton->setText(QStringLiteral("Ab&spielen"));
    playButton->setAccessibleName(QStringLiteral("Abspielen"));
    Say(signalStatus, QStringLiteral("Angehalten."));
}

void MeasureWindow::playOrStop()
{
    if (m_playing) {
        stopSignal();
        return;
    }
    if (measuring()) {
        Say(signalStatus, QStringLiteral("Während einer Messung spielt kein Signal."));
        return;
    }
    testsignal::SignalSettings s;
    s.rate = kSignalRate;
    // Matches the Float32 format given to the player below and the cast to float when a channel is
    // silenced.
    s.bits = 32;
    s.channels = 2;
    const int kind = signalKind->currentIndex();
    const int db = std::min(signalLevel->value(), ceiling->value());
    s.level = {db, 0};
    // One piece, played again and again: a whole number of periods where the
    // signal has them, so that the repetition is seamless.
    double pieceSeconds = 1;
    switch (kind) {
    case Sine:
        s.kind = testsignal::Kind::Sine;
        // The box gives whole hertz, so the piece of one second holds whole periods: 440 at 440
        // Hz.
        s.frequency = {frequency->value(), 0};
        break;
    case Sweep:
        s.kind = testsignal::Kind::ExpSweep;
        s.f1 = {fromHz->value(), 0};
        s.f2 = {toHz->value(), 0};
        s.fadeMs = {50, 0};
        pieceSeconds = 5;
        // Only equal ends are refused here; a sweep may also run downwards. The noise band further
        // down needs its lower end below the upper one. Each refusal returns before m_playing is
        // set, so the button stays as it is.
        if (fromHz->value() == toHz->value()) {
            Say(signalStatus, QStringLiteral("Von und Bis müssen verschieden sein."));
            return;
        }
        break;
    case White:
    case Pink:
    case PinkBand:
        s.kind = kind == White ? testsignal::Kind::WhiteNoise : testsignal::Kind::PinkNoise;
        pieceSeconds = 10;
        if (kind == PinkBand) {
            if (fromHz->value() >= toHz->value()) {
                Say(signalStatus, QStringLiteral("Von muss unter Bis liegen."));
                return;
            }
            s.bandLow = {fromHz->value(), 0};
            s.bandHigh = {toHz->value(), 0};
        }
        break;
    case Polarity:
        s.kind = testsignal::Kind::Polarity;
        pieceSeconds = 2;
        break;
    default:
        s.kind = testsignal::Kind::Channels;
        pieceSeconds = 2;
        break;
    }
    // Given in tenths of a second: the 5 s of the sweep become {50, 1}.
    s.seconds = {int64_t(pieceSeconds * 10), 1};
    if (s.kind == testsignal::Kind::WhiteNoise || s.kind == testsignal::Kind::PinkNoise) {
        // Noise is set by its RMS; its peaks must stay under the ceiling too.
        const double peakDb = 20 * std::log10(testsignal::NoisePeak(s));
        if (peakDb > ceiling->value()) {
            Say(signalStatus, QStringLiteral("Das Rauschen erreicht Spitzen von %1 dBFS, über der Obergrenze; "
                                             "den Pegel um %2 dB senken.")
                                  .arg(Number(peakDb, 1), Number(std::ceil(peakDb - ceiling->value()), 0)));
            return;
        }
    }
    testsignal::Renderer renderer(s);
    const int64_t frames = renderer.frames();
    const int64_t silence = kind == Sweep ? kSignalRate / 2 : 0; // the room's decay between sweeps
    // Two channels of four bytes for each frame. The buffer starts as zeros, which are silence in
    // float samples, so the half second after a sweep (24000 frames) needs no further work.
    std::vector<char> bytes(size_t((frames + silence) * 2 * 4), '\0');
    renderer.render(0, int32_t(frames), bytes.data());
    // Row 0 keeps both channels. The samples alternate left and right: "links" (1) clears the odd
    // positions, "rechts" (2) the even ones.
    if (const int only = channel->currentIndex(); only > 0) {
        auto *samples = reinterpret_cast<float *>(bytes.data());
        for (int64_t i = 0; i < frames; ++i)
            samples[2 * i + (only == 1 ? 1 : 0)] = 0; // the other channel silent
    }
    m_playing = true;
    // The callback keeps this number and compares it with m_playId when it reports, which tells
    // whether its signal is still the current one.
    const uint64_t id = ++m_playId;
    playButton->setText(QStringLiteral("&Stopp"));
    playButton->setAccessibleName(QStringLiteral("Stopp"));
    Say(signalStatus, QStringLiteral("%1 spielt, bis Sie es anhalten.").arg(signalKind->currentText()));
    m_player.play(PcmFormat{kSignalRate, 2, PcmEncoding::Float32}, std::move(bytes), true, [this, id](bool whole) {
        // The report is passed on to the window's thread before it touches m_playing or a widget.
        // As it is queued, it runs only after this method has returned.
        QMetaObject::invokeMethod(this, [this, id, whole] {
            if (id != m_playId || !m_playing)
                return; // stopped, or another signal since
            m_playing = false;
            playButton->setText(QStringLiteral("Ab&spielen"));
            playButton->setAccessibleName(QStringLiteral("Abspielen"));
            Say(signalStatus, whole ? QStringLiteral("Zu Ende.")
                                    : QStringLiteral("Das Signal konnte nicht abgespielt werden (kein Tonserver?)."));
        }, Qt::QueuedConnection);
    });
}
