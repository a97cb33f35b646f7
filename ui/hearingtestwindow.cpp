#include "ui/hearingtestwindow.h"

#include "widgets/buttonkeys.h"

#include "ui/audiogram.h"
#include "hearingtest/stimulus.h"
#include "testsignal/testsignal.h"
#include "sound/audiooutput.h"
#include "base/guard.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace hearing;

namespace {

class RealTiming : public HearingTestTiming {
public:
    RealTiming() { m_clock.start(); }
    int64_t now() override { return m_clock.elapsed(); }
    void after(int milliseconds, std::function<void()> action) override
    {
        QTimer::singleShot(std::max(0, milliseconds), [action] { RunHandler(action); });
    }

private:
    QElapsedTimer m_clock;
};

constexpr int kCalibrationDb = -30;

QLabel *Text(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton *Button(const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    return b;
}

bool SaveAtomically(const QString &name, const QByteArray &bytes)
{
    QSaveFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

QString ProgressText(const Progress &p)
{
    return QStringLiteral("Frequenz %1 von %2, %3 Ohr")
        .arg(p.frequencyIndex)
        .arg(p.frequencyCount)
        .arg(p.ear == Ear::Left ? QStringLiteral("linkes") : QStringLiteral("rechtes"));
}

QString ThresholdText(const std::optional<Threshold> &t)
{
    if (!t)
        return QString();
    if (!t->levelDb)
        return QStringLiteral("nicht gehört");
    return (t->belowFloor ? QStringLiteral("≤ %1 dBFS") : QStringLiteral("%1 dBFS")).arg(*t->levelDb);
}

QString ResultHints(const Result &r, int frequenciesApart)
{
    QStringList hints;
    for (Ear ear : {Ear::Left, Ear::Right}) {
        const EarReliability &e = ear == Ear::Left ? r.left : r.right;
        if (!e.reliable())
            hints << QStringLiteral("%1 Ohr: Bei %2 von %3 Durchgängen ohne Ton haben Sie „Gehört“ gemeldet. Die Werte "
                                    "dieses Ohrs sind deshalb nicht verlässlich – wiederholen Sie den Test in Ruhe.")
                         .arg(ear == Ear::Left ? QStringLiteral("Linkes") : QStringLiteral("Rechtes"))
                         .arg(e.falseAlarms)
                         .arg(e.catchTrials);
    }
    if (frequenciesApart >= 2)
        hints << QStringLiteral("Ihre Ohren unterscheiden sich bei %1 Frequenzen um mehr als 15 dB. Das kann an den "
                                "Kopfhörern oder am Sitz liegen; bleibt es so, lassen Sie Ihr Gehör ärztlich prüfen.")
                     .arg(frequenciesApart);
    return hints.join(QStringLiteral("\n\n"));
}

// --- The audiogram -----------------------------------------------------------------

AudiogramView::AudiogramView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(480, 320);
    setAccessibleName(QStringLiteral("Audiogramm"));
}

void AudiogramView::show(const Result &current, const std::vector<Result> &earlier)
{
    m_current = current;
    m_earlier = earlier;
    QStringList points;
    for (const Threshold &t : current.thresholds)
        points << QStringLiteral("%1 Hz %2: %3")
                      .arg(t.frequency)
                      .arg(t.ear == Ear::Left ? QStringLiteral("links") : QStringLiteral("rechts"), ThresholdText(t));
    setAccessibleDescription(points.join(QStringLiteral("; ")));
    update();
}

void AudiogramView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    DrawAudiogram(p, rect(), m_current, m_earlier);
}

// --- The window ----------------------------------------------------------------------

HearingTestWindow::HearingTestWindow(HearingTestTiming *timing, const QString &folder)
    : m_ownTiming(timing ? nullptr : new RealTiming), m_timing(timing ? timing : m_ownTiming.get()), m_folder(folder)
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/hoertest");
    ClickPushButtonsOnEnter(); // as in every window of the program, also when this one opens alone
    setWindowTitle(QStringLiteral("Hörtest"));
    setAccessibleName(QStringLiteral("Hörtest"));
    m_pages = new QStackedLayout(this);

    // Before the test.
    auto *intro = new QWidget;
    auto *introLayout = new QVBoxLayout(intro);
    introLayout->addWidget(Text(QStringLiteral(
        "Mit diesem Test finden Sie für jedes Ohr den leisesten Ton, den Sie bei verschiedenen Tonhöhen hören.\n\n"
        "• Setzen Sie bitte Kopfhörer auf und suchen Sie sich einen ruhigen Ort.\n"
        "• Spielen Sie den Kalibrierton (1 kHz, -30 dBFS) und stellen Sie die Lautstärke Ihres Systems so ein, dass er "
        "leise, aber deutlich zu hören ist. Ändern Sie sie während des Tests nicht mehr.\n"
        "• Jeder Ton kommt als drei kurze Töne nach einer kleinen Pause. Sobald Sie ihn hören, auch ganz leise, drücken "
        "Sie die Leertaste oder klicken Sie auf „Gehört“. Manchmal kommt absichtlich kein Ton.\n"
        "• Mit Esc halten Sie den Test an und setzen ihn fort. Erst das linke, dann das rechte Ohr; "
        "der ganze Test dauert etwa 5 bis 8 Minuten.\n\n"
        "Dies ist kein medizinischer Test. Die Pegel beziehen sich auf Ihre Geräte (dBFS), nicht auf ein geeichtes "
        "Audiometer. Wenn Sie den Eindruck haben, schlecht zu hören, sprechen Sie bitte mit einer Ärztin oder "
        "einem Arzt.")));
    calibrateButton = Button(QStringLiteral("&Kalibrierton abspielen"));
    introLayout->addWidget(calibrateButton);
    auto *ceilingRow = new QHBoxLayout;
    auto *ceilingLabel = new QLabel(QStringLiteral("&Obergrenze (dBFS):"));
    ceiling = new QSpinBox;
    ceiling->setRange(-60, kHighestCeilingDb);
    ceiling->setValue(kDefaultCeilingDb);
    ceiling->setAccessibleName(QStringLiteral("Obergrenze (dBFS)"));
    ceiling->setAccessibleDescription(QStringLiteral("Lauter als diese Grenze spielt der Test nie."));
    ceiling->setToolTip(ceiling->accessibleDescription());
    ceilingLabel->setBuddy(ceiling);
    ceilingRow->addWidget(ceilingLabel);
    ceilingRow->addWidget(ceiling);
    ceilingRow->addStretch();
    introLayout->addLayout(ceilingRow);
    extended = new QCheckBox(QStringLiteral("&Zusätzliche Frequenzen (125 Hz, 10 kHz, 12,5 kHz, 16 kHz)"));
    extended->setAccessibleName(extended->text().remove(QLatin1Char('&')));
    introLayout->addWidget(extended);
    startButton = Button(QStringLiteral("Test &beginnen"));
    introLayout->addWidget(startButton);
    introLayout->addStretch();
    m_pages->addWidget(intro);

    // During the test.
    auto *test = new QWidget;
    auto *testLayout = new QVBoxLayout(test);
    progressLabel = new QLabel;
    progressLabel->setAlignment(Qt::AlignCenter);
    testLayout->addWidget(progressLabel);
    heardButton = Button(QStringLiteral("Gehört"));
    heardButton->setMinimumHeight(120);
    QFont big = heardButton->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    heardButton->setFont(big);
    heardButton->setAccessibleDescription(QStringLiteral("Drücken, sobald ein Ton zu hören ist (auch mit der Leertaste)."));
    testLayout->addWidget(heardButton, 1);
    stateLabel = Text(QStringLiteral("Drücken Sie die Leertaste, sobald Sie einen Ton hören."));
    stateLabel->setAlignment(Qt::AlignCenter);
    testLayout->addWidget(stateLabel);
    pauseButton = Button(QStringLiteral("Anhalten (Esc)"));
    pauseButton->installEventFilter(this); // Space answers, even here
    testLayout->addWidget(pauseButton);
    m_pages->addWidget(test);

    // The results.
    auto *results = new QWidget;
    auto *resultsLayout = new QVBoxLayout(results);
    auto *top = new QHBoxLayout;
    table = new QTableWidget(0, 3);
    table->setHorizontalHeaderLabels({QStringLiteral("Frequenz"), QStringLiteral("Linkes Ohr"), QStringLiteral("Rechtes Ohr")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->setAccessibleName(QStringLiteral("Ergebnis"));
    table->setMinimumWidth(300);
    top->addWidget(table);
    audiogram = new AudiogramView;
    top->addWidget(audiogram, 1);
    resultsLayout->addLayout(top, 1);
    hintsLabel = Text(QString());
    resultsLayout->addWidget(hintsLabel);
    savedLabel = Text(QString());
    resultsLayout->addWidget(savedLabel);
    resultsLayout->addWidget(new QLabel(QStringLiteral("Frühere Ergebnisse zum Vergleich:")));
    earlier = new QListWidget;
    earlier->setAccessibleName(QStringLiteral("Frühere Ergebnisse zum Vergleich"));
    earlier->setMaximumHeight(100);
    resultsLayout->addWidget(earlier);
    againButton = Button(QStringLiteral("&Neuer Test"));
    resultsLayout->addWidget(againButton);
    m_pages->addWidget(results);

    connect(calibrateButton, &QPushButton::clicked, this, [this] { RunHandler([this] { calibrate(); }); });
    connect(startButton, &QPushButton::clicked, this, [this] { RunHandler([this] { start(); }); });
    connect(heardButton, &QPushButton::clicked, this, [this] { RunHandler([this] { heard(); }); });
    connect(pauseButton, &QPushButton::clicked, this, [this] { RunHandler([this] { togglePause(); }); });
    connect(againButton, &QPushButton::clicked, this, [this] { m_pages->setCurrentIndex(0); });
    connect(earlier, &QListWidget::itemChanged, this, [this] {
        std::vector<Result> shown;
        for (int i = 0; i < earlier->count(); ++i)
            if (earlier->item(i)->checkState() == Qt::Checked)
                shown.push_back(m_earlier[size_t(i)]);
        if (m_procedure)
            audiogram->show(ResultOf(*m_procedure, std::string()), shown);
    });
    resize(900, 620);
}

HearingTestWindow::~HearingTestWindow() = default;

void HearingTestWindow::playFloat(const std::vector<float> &frames)
{
    AudioOutput *out = TheAudioOutput();
    if (!out || frames.empty())
        return;
    // The level is the stimulus' own: no balance or volume of the other windows.
    const auto [left, right] = out->volume();
    out->setVolume(65535, 65535);
    out->playPcm(PcmFormat{kStimulusRate, 2, PcmEncoding::Float32}, reinterpret_cast<const char *>(frames.data()),
                 int64_t(frames.size() / 2));
    out->setVolume(left, right);
}

void HearingTestWindow::calibrate()
{
    // 1 kHz on both ears for two seconds, never above the ceiling.
    testsignal::SignalSettings settings;
    settings.kind = testsignal::Kind::Sine;
    settings.frequency = testsignal::Decimal{1000, 0};
    settings.level = testsignal::Decimal{std::min(kCalibrationDb, ceiling->value()), 0};
    settings.seconds = testsignal::Decimal{2, 0};
    settings.fadeMs = testsignal::Decimal{kRampMs, 0};
    settings.rate = kStimulusRate;
    settings.bits = 32;
    settings.channels = 2;
    testsignal::Renderer tone(settings);
    std::vector<float> frames(size_t(tone.frames()) * 2);
    tone.render(0, int32_t(tone.frames()), reinterpret_cast<char *>(frames.data()));
    playFloat(frames);
}

void HearingTestWindow::start()
{
    Settings settings;
    settings.frequencies = onlyFrequencies.empty() ? TestFrequencies(extended->isChecked()) : onlyFrequencies;
    settings.ceilingDb = ceiling->value();
    settings.seed = uint64_t(QDateTime::currentMSecsSinceEpoch());
    m_procedure = std::make_unique<Procedure>(settings);
    m_paused = false;
    m_current.reset();
    m_pages->setCurrentIndex(1);
    heardButton->setFocus();
    pauseButton->setText(QStringLiteral("Anhalten (Esc)"));
    stateLabel->setText(QStringLiteral("Drücken Sie die Leertaste, sobald Sie einen Ton hören."));
    scheduleNext();
}

void HearingTestWindow::scheduleNext()
{
    if (!m_procedure || m_paused)
        return;
    const int64_t now = m_timing->now();
    m_current = m_procedure->next(now);
    if (!m_current) {
        showResults();
        return;
    }
    progressLabel->setText(ProgressText(m_procedure->progress()));
    progressLabel->setAccessibleName(progressLabel->text());
    const int generation = ++m_generation;
    const Presentation p = *m_current;
    m_timing->after(int(p.onsetMs - now), [this, p, generation] { present(p, generation); });
}

void HearingTestWindow::present(const Presentation &p, int generation)
{
    if (generation != m_generation || m_paused)
        return;
    if (!p.silent)
        playFloat(StimulusFrames(p, m_procedure->ceilingDb()));
    if (generation != m_generation)
        return; // answered or paused while the tone played
    m_timing->after(int(std::max<int64_t>(0, p.closesMs - m_timing->now())), [this, generation] { closePresentation(generation); });
}

void HearingTestWindow::closePresentation(int generation)
{
    if (generation != m_generation || !m_procedure || !m_current)
        return;
    m_procedure->close();
    m_current.reset();
    scheduleNext();
}

void HearingTestWindow::heard()
{
    if (!m_procedure || !m_current || m_paused)
        return;
    const int64_t now = m_timing->now();
    m_procedure->answer(now);
    // An answer in time ends the presentation; the next one follows its wait.
    if (now >= m_current->onsetMs && now <= m_current->closesMs) {
        ++m_generation;
        m_procedure->close();
        m_current.reset();
        scheduleNext();
    }
}

void HearingTestWindow::togglePause()
{
    if (!running())
        return;
    m_paused = !m_paused;
    ++m_generation; // whatever was waiting is dropped
    if (m_paused) {
        m_procedure->cancel();
        m_current.reset();
        pauseButton->setText(QStringLiteral("Fortsetzen (Esc)"));
        stateLabel->setText(QStringLiteral("Angehalten. Weiter mit Esc."));
    } else {
        pauseButton->setText(QStringLiteral("Anhalten (Esc)"));
        stateLabel->setText(QStringLiteral("Drücken Sie die Leertaste, sobald Sie einen Ton hören."));
        scheduleNext();
    }
    pauseButton->setAccessibleName(pauseButton->text());
}

void HearingTestWindow::keyPressEvent(QKeyEvent *e)
{
    if (m_pages->currentIndex() == 1 && e->key() == Qt::Key_Escape && !e->isAutoRepeat()) {
        RunHandler([this] { togglePause(); });
        return;
    }
    if (m_pages->currentIndex() == 1 && e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        RunHandler([this] { heard(); });
        return;
    }
    QWidget::keyPressEvent(e);
}

bool HearingTestWindow::eventFilter(QObject *watched, QEvent *e)
{
    // Space is the answer on the whole test page: on the focused pause button
    // it must not pause.
    if (watched == pauseButton && (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)) {
        auto *key = static_cast<QKeyEvent *>(e);
        if (key->key() == Qt::Key_Space) {
            if (e->type() == QEvent::KeyPress && !key->isAutoRepeat())
                RunHandler([this] { heard(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void HearingTestWindow::loadEarlier()
{
    m_earlier.clear();
    earlier->clear();
    const QDir dir(m_folder);
    for (const QString &name : dir.entryList({QStringLiteral("hoertest-*.csv")}, QDir::Files, QDir::Name | QDir::Reversed)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly) || file.size() > 1 << 20)
            continue;
        std::string error;
        if (auto r = ParseResultCsv(file.readAll().toStdString(), error)) {
            m_earlier.push_back(*r);
            auto *item = new QListWidgetItem(QString::fromStdString(r->when).replace(QLatin1Char('T'), QLatin1Char(' ')));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            earlier->addItem(item);
        }
    }
}

void HearingTestWindow::showResults()
{
    const std::string when = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
    const Result result = ResultOf(*m_procedure, when);
    loadEarlier(); // before this one is saved: the earlier ones
    table->setRowCount(0);
    std::vector<int> frequencies;
    for (const Threshold &t : result.thresholds)
        if (t.ear == Ear::Left)
            frequencies.push_back(t.frequency);
    for (int f : frequencies) {
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem(QStringLiteral("%1 Hz").arg(f)));
        for (Ear ear : {Ear::Left, Ear::Right}) {
            std::optional<Threshold> found;
            for (const Threshold &t : result.thresholds)
                if (t.ear == ear && t.frequency == f)
                    found = t;
            table->setItem(row, ear == Ear::Left ? 1 : 2, new QTableWidgetItem(ThresholdText(found)));
        }
    }
    table->resizeColumnsToContents();
    audiogram->show(result, {});
    const QString hints = ResultHints(result, m_procedure->frequenciesApart());
    hintsLabel->setText(hints);
    hintsLabel->setVisible(!hints.isEmpty());

    // Saved whole or not at all, beside the earlier results.
    QDir().mkpath(m_folder);
    const QString csv = QDir(m_folder).filePath(QString::fromStdString(ResultFileName(when, "csv")));
    const QString png = QDir(m_folder).filePath(QString::fromStdString(ResultFileName(when, "png")));
    QByteArray image;
    {
        QBuffer buffer(&image);
        buffer.open(QIODevice::WriteOnly);
        AudiogramImage(result, {}).save(&buffer, "PNG");
    }
    const bool saved = SaveAtomically(csv, QByteArray::fromStdString(ResultCsv(result))) && SaveAtomically(png, image);
    savedLabel->setText(saved ? QStringLiteral("Gespeichert: %1 und das Audiogramm %2").arg(csv, png)
                              : QStringLiteral("%1 konnte nicht gespeichert werden.").arg(csv));
    m_pages->setCurrentIndex(2);
    againButton->setFocus();
}
