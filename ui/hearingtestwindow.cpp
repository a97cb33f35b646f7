#include "ui/hearingtestwindow.h"

#include "widgets/guard.h"
#include "base/safefile.h"
#include "ui/audiogram.h"
#include "ui/pagekit.h"
#include "widgets/buttonkeys.h"
#include "widgets/qtext.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

using namespace hearing;

namespace {

// An earlier result is read only from a regular file, and no more of it than this.
constexpr qint64 kResultFileLimit = 64 * 1024;
// Earlier results drawn beneath the one shown, at the most: more cannot be told apart.
constexpr int kMostCompared = 4;
// How long each side's tone of the left/right check plays.
constexpr int kSideSeconds = 2;
// The silence between them, so that the two are told apart.
constexpr int kSidesGapMs = 400;

QString EarName(Ear ear) { return ear == Ear::Left ? QStringLiteral("links") : QStringLiteral("rechts"); }

// "16.12.2026, 17:05" of "2026-12-16T17:05:00".
QString WhenText(const std::string &when)
{
    const QDateTime t = QDateTime::fromString(QString::fromStdString(when), Qt::ISODate);
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy, HH:mm")) : QString::fromStdString(when);
}

const QString kIntro[] = {
    QStringLiteral("1. Setzen Sie Kopfhörer auf (L links, R rechts) und suchen Sie sich einen ruhigen Ort."),
    QStringLiteral("2. Spielen Sie den Kalibrierton und stellen Sie die Lautstärke Ihres Systems so ein, dass er "
                   "leise, aber deutlich zu hören ist. Danach ändern Sie sie nicht mehr."),
    QStringLiteral("3. Prüfen Sie, ob der Ton links und rechts dort ankommt, wo er soll."),
    QStringLiteral("4. Im Test: Sobald Sie einen Ton hören, auch ganz leise, drücken Sie die Leertaste oder klicken "
                   "auf „Gehört“ – gleich, ob er noch klingt. Manchmal kommt absichtlich kein Ton."),
    QStringLiteral("5. Mit Esc halten Sie den Test an und setzen ihn fort. Erst kommt das linke, dann das rechte Ohr."),
};

const QString kExplanation = QStringLiteral(
    "So lesen Sie das Audiogramm: × ist Ihr linkes Ohr (blau), ○ Ihr rechtes (rot). Je weiter oben ein Zeichen steht, "
    "desto leiser war der leiseste Ton, den Sie gehört haben – oben ist also besser. Ein Pfeil nach unten heißt: bis "
    "zur Obergrenze nicht gehört. Die Zahlen sind dBFS, bezogen auf den lautesten Ton Ihres Geräts, nicht dB HL wie "
    "beim Arzt: Vergleichen Sie Ergebnisse nur mit denselben Kopfhörern und derselben Lautstärke-Einstellung.");

} // namespace

QString ProgressText(const Progress &p)
{
    return QStringLiteral("Frequenz %1 von %2, %3 Ohr")
        .arg(p.frequencyIndex)
        .arg(p.frequencyCount)
        .arg(p.ear == Ear::Left ? QStringLiteral("linkes") : QStringLiteral("rechtes"));
}

QString ResultHints(const Result &r, int frequenciesApart)
{
    QStringList hints;
    int notHeard = 0;
    for (const Threshold &t : r.thresholds)
        notHeard += !t.levelDb && !t.uncertain;
    if (!r.thresholds.empty() && 2 * notHeard >= int(r.thresholds.size()))
        hints << QStringLiteral("Sie haben %1 von %2 Tönen bis zur Obergrenze nicht gehört. Prüfen Sie, ob die Kopfhörer "
                                "eingesteckt sind und die Lautstärke Ihres Systems nicht zu leise eingestellt ist, und "
                                "wiederholen Sie den Test.")
                     .arg(notHeard)
                     .arg(r.thresholds.size());
    for (Ear ear : {Ear::Left, Ear::Right}) {
        const EarReliability &e = ear == Ear::Left ? r.left : r.right;
        if (!e.reliable())
            hints << QStringLiteral("%1 Ohr: Bei %2 von %3 Durchgängen ohne Ton haben Sie „Gehört“ gemeldet. Die Werte "
                                    "dieses Ohrs sind deshalb nicht verlässlich – wiederholen Sie den Test in Ruhe.")
                         .arg(ear == Ear::Left ? QStringLiteral("Linkes") : QStringLiteral("Rechtes"))
                         .arg(e.falseAlarms)
                         .arg(e.catchTrials);
    }
    QStringList uncertain;
    for (const Threshold &t : r.thresholds)
        if (t.uncertain)
            uncertain << QStringLiteral("%1 Hz %2").arg(t.frequency).arg(EarName(t.ear));
    if (!uncertain.isEmpty())
        hints << QStringLiteral("Bei %1 ergaben Ihre Antworten keine feste Schwelle: der Wert ist unsicher. Wiederholen "
                                "Sie den Test dort in Ruhe.")
                     .arg(uncertain.join(QStringLiteral(", ")));
    if (frequenciesApart >= 2)
        hints << QStringLiteral("Ihre Ohren unterscheiden sich bei %1 Frequenzen um mehr als 15 dB. Das kann an den "
                                "Kopfhörern oder am Sitz liegen; bleibt es so, lassen Sie Ihr Gehör ärztlich prüfen.")
                     .arg(frequenciesApart);
    return hints.join(QStringLiteral("\n\n"));
}

QString DurationText(int frequencies)
{
    // 40 to 60 s per ear and frequency: the middle half of simulated
    // listeners (tests/hearingtest).
    const int tracks = 2 * frequencies;
    return QStringLiteral("Der Test dauert etwa %1 bis %2 Minuten.").arg((tracks * 40 + 30) / 60).arg((tracks * 60 + 30) / 60);
}

// --- The window ----------------------------------------------------------------------

HearingTestWindow::HearingTestWindow(AudioOutput &output, HearingTestTiming *timing, const QString &folder)
    : m_folder(folder), m_session(new HearingSession(output, timing))
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/hoertest");
    ClickPushButtonsOnEnter(); // as in every window of the program, also when this one opens alone
    setWindowTitle(QStringLiteral("Hörtest"));
    setAccessibleName(QStringLiteral("Hörtest"));
    m_pages = new QStackedLayout(this);

    // Before the test: short steps, the calibration tone, the settings.
    auto *intro = new QWidget;
    auto *introLayout = new QVBoxLayout(intro);
    auto *heading = Text(QStringLiteral("Mit diesem Test finden Sie für jedes Ohr den leisesten Ton, den Sie bei "
                                        "verschiedenen Tonhöhen hören."));
    introLayout->addWidget(heading);
    for (const QString &step : kIntro)
        introLayout->addWidget(Text(step));
    calibrateButton = Button(QStringLiteral("&Kalibrierton abspielen"));
    calibrationLabel = Text(QString());
    auto *calibrationRow = new QHBoxLayout;
    calibrationRow->addWidget(calibrateButton);
    calibrationRow->addWidget(calibrationLabel, 1);
    introLayout->addLayout(calibrationRow);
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
    durationLabel = Text(QString());
    introLayout->addWidget(durationLabel);
    introLayout->addWidget(Text(NotMedicalNote()));
    auto *introButtons = new QHBoxLayout;
    startButton = Button(QStringLiteral("Test &beginnen"));
    earlierButton = Button(QStringLiteral("&Frühere Ergebnisse ansehen"));
    introButtons->addWidget(startButton);
    introButtons->addWidget(earlierButton);
    introButtons->addStretch();
    introLayout->addLayout(introButtons);
    introLayout->addStretch();
    m_pages->addWidget(intro);

    // Left and right.
    auto *sides = new QWidget;
    auto *sidesLayout = new QVBoxLayout(sides);
    sidesLabel = Text(QString());
    QFont big = sidesLabel->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    sidesLabel->setFont(big);
    sidesLabel->setAlignment(Qt::AlignCenter);
    sidesLayout->addStretch();
    sidesLayout->addWidget(sidesLabel);
    sidesLayout->addStretch();
    auto *sidesButtons = new QHBoxLayout;
    sidesRightButton = Button(QStringLiteral("&Ja, stimmt – Test starten"));
    sidesRightButton->setEnabled(false); // only once both sides were heard
    sidesAgainButton = Button(QStringLiteral("&Nein – nochmals prüfen"));
    sidesButtons->addWidget(sidesRightButton);
    sidesButtons->addWidget(sidesAgainButton);
    sidesLayout->addLayout(sidesButtons);
    m_pages->addWidget(sides);

    // During the test.
    auto *test = new QWidget;
    auto *testLayout = new QVBoxLayout(test);
    progressLabel = new QLabel;
    progressLabel->setAlignment(Qt::AlignCenter);
    testLayout->addWidget(progressLabel);
    heardButton = Button(QStringLiteral("Gehört"));
    heardButton->setMinimumHeight(120);
    QFont bigger = heardButton->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 2);
    heardButton->setFont(bigger);
    heardButton->setAccessibleDescription(QStringLiteral("Drücken, sobald ein Ton zu hören ist (auch mit der Leertaste)."));
    testLayout->addWidget(heardButton, 1);
    stateLabel = Text(QString());
    stateLabel->setAlignment(Qt::AlignCenter);
    testLayout->addWidget(stateLabel);
    pauseButton = Button(QStringLiteral("Anhalten (Esc)"));
    pauseButton->installEventFilter(this); // Space answers, even here
    testLayout->addWidget(pauseButton);
    m_pages->addWidget(test);

    // The results.
    auto *results = new QWidget;
    auto *resultsLayout = new QVBoxLayout(results);
    titleLabel = new QLabel;
    QFont titleFont = titleLabel->font();
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    resultsLayout->addWidget(titleLabel);
    auto *top = new QHBoxLayout;
    table = new QTableWidget(0, 3);
    table->setHorizontalHeaderLabels({QStringLiteral("Frequenz"), QStringLiteral("Linkes Ohr ×"), QStringLiteral("Rechtes Ohr ○")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->setAccessibleName(QStringLiteral("Ergebnis"));
    // As wide as its texts, as high as there is room for (it scrolls).
    table->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    table->setMinimumHeight(table->fontMetrics().height() * 6);
    top->addWidget(table);
    audiogram = new AudiogramView;
    top->addWidget(audiogram, 1);
    resultsLayout->addLayout(top, 1);
    auto *explanation = Text(kExplanation);
    resultsLayout->addWidget(explanation);
    hintsLabel = Text(QString());
    resultsLayout->addWidget(hintsLabel);
    savedLabel = Text(QString());
    resultsLayout->addWidget(savedLabel);
    auto *earlierLabel = new QLabel(QStringLiteral("&Ergebnisse: eines auswählen zum Ansehen, frühere ankreuzen zum "
                                                   "Vergleich (höchstens %1):").arg(kMostCompared));
    earlierLabel->setWordWrap(true);
    resultsLayout->addWidget(earlierLabel);
    earlier = new QListWidget;
    earlier->setAccessibleName(QStringLiteral("Ergebnisse"));
    earlier->setMaximumHeight(earlier->fontMetrics().height() * 4 + 8);
    earlierLabel->setBuddy(earlier);
    resultsLayout->addWidget(earlier);
    auto *resultButtons = new QHBoxLayout;
    againButton = Button(QStringLiteral("&Neuer Test"));
    backButton = Button(QStringLiteral("&Zurück zum Anfang"));
    resultButtons->addWidget(againButton);
    resultButtons->addWidget(backButton);
    resultButtons->addStretch();
    resultsLayout->addLayout(resultButtons);
    // At a large font on a small screen the page scrolls rather than
    // crowding its parts into each other.
    auto *resultsScroll = new QScrollArea;
    resultsScroll->setWidgetResizable(true);
    resultsScroll->setFrameShape(QFrame::NoFrame);
    resultsScroll->setFocusPolicy(Qt::NoFocus);
    resultsScroll->setWidget(results);
    m_pages->addWidget(resultsScroll);

    connect(calibrateButton, &QPushButton::clicked, this, [this] { RunHandler([this] { toggleCalibration(); }); });
    connect(startButton, &QPushButton::clicked, this, [this] { RunHandler([this] { checkSides(); }); });
    connect(sidesRightButton, &QPushButton::clicked, this, [this] { RunHandler([this] { startTest(); }); });
    connect(sidesAgainButton, &QPushButton::clicked, this, [this] { RunHandler([this] { checkSides(); }); });
    connect(earlierButton, &QPushButton::clicked, this, [this] {
        RunHandler([this] {
            loadEarlier(QString());
            if (!m_results.empty()) {
                savedLabel->clear();
                showResult(0);
                showPage(ResultsPage);
            }
        });
    });
    connect(heardButton, &QPushButton::clicked, this, [this] { RunHandler([this] { m_session->answer(); }); });
    connect(pauseButton, &QPushButton::clicked, this, [this] { RunHandler([this] { m_session->togglePause(); }); });
    connect(againButton, &QPushButton::clicked, this, [this] { RunHandler([this] { checkSides(); }); });
    connect(backButton, &QPushButton::clicked, this, [this] { showPage(IntroPage); });
    connect(extended, &QCheckBox::toggled, this, [this] { Say(durationLabel, DurationText(int(frequencies().size()))); });
    connect(earlier, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && size_t(row) < m_results.size() && size_t(row) != m_shown)
            showResult(size_t(row));
    });
    connect(earlier, &QListWidget::itemChanged, this, [this] { drawCompared(); });
    connect(m_session.get(), &HearingSession::stateChanged, this, &HearingTestWindow::sessionStateChanged);
    connect(m_session.get(), &HearingSession::progressChanged, this,
            [this](const Progress &p) { Say(progressLabel, ProgressText(p)); });
    connect(m_session.get(), &HearingSession::finished, this, [this] { RunHandler([this] { testFinished(); }); });
    connect(m_session.get(), &HearingSession::calibrationChanged, this, [this](bool playing, bool failed) {
        if (m_pages->currentIndex() == SidesPage) {
            if (failed) {
                // The check stops here; it can be tried again once sound is back.
                ++m_sidesRun;
                Say(sidesLabel, QStringLiteral("Der Ton kann nicht abgespielt werden: keine Tonausgabe. Prüfen Sie, ob die "
                                               "Kopfhörer angeschlossen sind und die Tonausgabe läuft."));
                sidesAgainButton->setEnabled(true);
                sidesAgainButton->setFocus();
            }
            return;
        }
        calibrateButton->setText(playing ? QStringLiteral("&Kalibrierton anhalten") : QStringLiteral("&Kalibrierton abspielen"));
        calibrateButton->setAccessibleName(calibrateButton->text().remove(QLatin1Char('&')));
        Say(calibrationLabel,
            playing ? QStringLiteral("♪ Der Kalibrierton spielt (1 kHz, beide Ohren). Stellen Sie jetzt die Lautstärke ein.")
            : failed ? QStringLiteral("Der Kalibrierton kann nicht abgespielt werden: keine Tonausgabe. Prüfen Sie, ob die "
                                      "Kopfhörer angeschlossen sind und die Tonausgabe läuft.")
                     : QString());
    });
    Say(durationLabel, DurationText(int(frequencies().size())));
    resize(900, 640);
}

HearingTestWindow::~HearingTestWindow() = default;

HearingTestWindow::Page HearingTestWindow::page() const { return Page(m_pages->currentIndex()); }

bool HearingTestWindow::paused() const
{
    const HearingSession::State s = m_session->state();
    return s == HearingSession::State::Paused || s == HearingSession::State::Outage || s == HearingSession::State::Resuming;
}

std::vector<int> HearingTestWindow::frequencies() const
{
    return onlyFrequencies.empty() ? TestFrequencies(extended->isChecked()) : onlyFrequencies;
}

void HearingTestWindow::showPage(Page page)
{
    if (page != IntroPage)
        m_session->stopCalibration();
    m_pages->setCurrentIndex(page);
    // Where a stray key does no harm: no button that starts or leaves anything.
    switch (page) {
    case IntroPage:
        calibrateButton->setFocus();
        break;
    case SidesPage:
        sidesLabel->setFocus();
        break;
    case TestPage:
        heardButton->setFocus();
        break;
    case ResultsPage:
        table->setFocus();
        break;
    }
}

void HearingTestWindow::toggleCalibration()
{
    if (m_session->calibrating())
        m_session->stopCalibration();
    else
        m_session->playCalibration(ceiling->value());
}

void HearingTestWindow::checkSides()
{
    m_session->stopCalibration();
    showPage(SidesPage);
    sidesRightButton->setEnabled(false);
    sidesAgainButton->setEnabled(false);
    sidesStep(++m_sidesRun, 1);
}

void HearingTestWindow::sidesStep(int run, int step)
{
    // The left tone, a moment of silence, the right one, then the question.
    if (run != m_sidesRun || m_pages->currentIndex() != SidesPage)
        return;
    const auto then = [this, run, step](int milliseconds) {
        m_session->timing().after(milliseconds, [this, run, step] { sidesStep(run, step + 1); });
    };
    switch (step) {
    case 1:
    case 3: {
        const bool left = step == 1;
        Say(sidesLabel, left ? QStringLiteral("Sie hören den Ton jetzt links.") : QStringLiteral("Sie hören den Ton jetzt rechts."));
        m_session->playCalibration(ceiling->value(), left ? Ear::Left : Ear::Right);
        then(kSideSeconds * 1000);
        break;
    }
    case 2:
        m_session->stopCalibration();
        then(kSidesGapMs);
        break;
    default:
        m_session->stopCalibration();
        Say(sidesLabel, QStringLiteral("Kam der Ton zuerst links und dann rechts? Wenn nicht, sitzen die Kopfhörer "
                                       "vielleicht verkehrt herum."));
        sidesRightButton->setEnabled(true);
        sidesAgainButton->setEnabled(true);
        sidesRightButton->setFocus();
        break;
    }
}

void HearingTestWindow::startTest()
{
    // Only from the question after the left/right check (a click queued
    // before the check began must not skip it).
    if (m_pages->currentIndex() != SidesPage || !sidesRightButton->isEnabled())
        return;
    Settings settings;
    settings.frequencies = frequencies();
    settings.ceilingDb = ceiling->value();
    settings.seed = seed ? seed : uint64_t(QDateTime::currentMSecsSinceEpoch());
    ++m_sidesRun;
    showPage(TestPage);
    m_session->start(settings);
}

void HearingTestWindow::sessionStateChanged(HearingSession::State state)
{
    using State = HearingSession::State;
    pauseButton->setText(state == State::Running ? QStringLiteral("Anhalten (Esc)") : QStringLiteral("Fortsetzen (Esc)"));
    pauseButton->setAccessibleName(pauseButton->text());
    switch (state) {
    case State::Running:
        Say(stateLabel, QStringLiteral("Drücken Sie die Leertaste, sobald Sie einen Ton hören."));
        break;
    case State::Paused:
        Say(stateLabel, QStringLiteral("Angehalten. Weiter mit Esc."));
        break;
    case State::Resuming:
        Say(stateLabel, QStringLiteral("Die Tonausgabe wird geprüft …"));
        break;
    case State::Outage:
        Say(stateLabel, QStringLiteral("Der Test ist angehalten: Der letzte Ton konnte nicht abgespielt werden und zählt "
                                       "nicht. Die Tonausgabe antwortet nicht – der Ton-Server läuft nicht, hängt oder "
                                       "die Ausgabe ist stumm geschaltet. Prüfen Sie Kopfhörer und Tonausgabe und drücken "
                                       "Sie dann Esc, um fortzusetzen."));
        break;
    default:
        break;
    }
}

void HearingTestWindow::keyPressEvent(QKeyEvent *e)
{
    if (m_pages->currentIndex() == TestPage && e->key() == Qt::Key_Escape && !e->isAutoRepeat()) {
        RunHandler([this] { m_session->togglePause(); });
        return;
    }
    if (m_pages->currentIndex() == TestPage && e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        RunHandler([this] { m_session->answer(); });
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
                RunHandler([this] { m_session->answer(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void HearingTestWindow::closeEvent(QCloseEvent *e)
{
    // Closing ends a test and its sound at once.
    m_session->abort();
    m_session->stopCalibration();
    QWidget::closeEvent(e);
}

void HearingTestWindow::testFinished()
{
    const std::string when = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
    const Result result = ResultOf(*m_session->procedure(), when);
    // Saved first: nothing read afterwards can keep it from being saved.
    const QString saved = save(result);
    loadEarlier(saved);
    m_results.insert(m_results.begin(), result);
    showResult(0);
    showPage(ResultsPage);
}

QString HearingTestWindow::save(const Result &result)
{
    QDir().mkpath(m_folder);
    QByteArray image;
    {
        QBuffer buffer(&image);
        buffer.open(QIODevice::WriteOnly);
        AudiogramSheet(result).save(&buffer, "PNG");
    }
    const QString stem = QString::fromStdString(ResultFileName(result.when, "csv")).chopped(4);
    // Never over an earlier result: one finished in the same second, or by
    // another copy of the program, gets a name of its own.
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(n);
        const QString csv = QDir(m_folder).filePath(name + QStringLiteral(".csv"));
        const QString png = QDir(m_folder).filePath(name + QStringLiteral(".png"));
        int error = 0;
        if (!WriteNewFile(S(csv), ResultCsv(result), &error)) {
            if (error == EEXIST)
                continue;
            Say(savedLabel, QStringLiteral("Das Ergebnis konnte nicht gespeichert werden (%1): %2")
                                .arg(csv, QString::fromLocal8Bit(std::strerror(error))));
            return QString();
        }
        if (!WriteNewFile(S(png), SBytes(image), &error)) {
            Say(savedLabel, QStringLiteral("Gespeichert: %1. Das Audiogramm konnte nicht gespeichert werden (%2): %3")
                                .arg(csv, png, QString::fromLocal8Bit(std::strerror(error))));
            return csv;
        }
        Say(savedLabel, QStringLiteral("Gespeichert: %1 und das Audiogramm %2").arg(csv, png));
        return csv;
    }
    Say(savedLabel, QStringLiteral("Das Ergebnis konnte nicht gespeichert werden: zu viele Ergebnisse derselben Sekunde."));
    return QString();
}

void HearingTestWindow::loadEarlier(const QString &except)
{
    m_results.clear();
    m_skipped.clear();
    const QDir dir(m_folder);
    int passedOver = 0;
    for (const QString &name : dir.entryList({QStringLiteral("hoertest-*.csv")}, QDir::AllEntries | QDir::System,
                                             QDir::Name | QDir::Reversed)) {
        const QString path = dir.filePath(name);
        if (!except.isEmpty() && QFileInfo(path) == QFileInfo(except))
            continue;
        // Regular files only, and no more than a result can be: a FIFO, a
        // device or a huge file is passed over.
        std::string bytes;
        std::string error;
        if (!ReadRegularFile(S(path), kResultFileLimit, bytes) || int64_t(bytes.size()) >= kResultFileLimit) {
            ++passedOver;
            continue;
        }
        if (auto r = ParseResultCsv(bytes, error))
            m_results.push_back(*r);
        else
            ++passedOver;
    }
    if (passedOver > 0)
        m_skipped = QStringLiteral("%1 Datei(en) im Ergebnisordner übergangen: keine lesbaren Hörtest-Ergebnisse.").arg(passedOver);
}

void HearingTestWindow::showResult(size_t index)
{
    m_shown = index;
    const Result &result = m_results[index];
    titleLabel->setText(QStringLiteral("Hörtest vom %1").arg(WhenText(result.when)));
    table->setRowCount(0);
    std::vector<int> shownFrequencies;
    for (const Threshold &t : result.thresholds)
        if (std::find(shownFrequencies.begin(), shownFrequencies.end(), t.frequency) == shownFrequencies.end())
            shownFrequencies.push_back(t.frequency);
    for (int f : shownFrequencies) {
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
    int width = 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < table->columnCount(); ++column)
        width += table->columnWidth(column);
    table->setFixedWidth(width);
    const QString hints = ResultHints(result, FrequenciesApart(result.thresholds, result.ceilingDb));
    Say(hintsLabel, m_skipped.isEmpty() ? hints : hints.isEmpty() ? m_skipped : hints + QStringLiteral("\n\n") + m_skipped);
    hintsLabel->setVisible(!hintsLabel->text().isEmpty());
    savedLabel->setVisible(!savedLabel->text().isEmpty());
    // The list: every result, the shown one current, none ticked.
    const QSignalBlocker block(earlier);
    earlier->clear();
    for (size_t i = 0; i < m_results.size(); ++i) {
        auto *item = new QListWidgetItem(QStringLiteral("Hörtest vom %1").arg(WhenText(m_results[i].when)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        earlier->addItem(item);
    }
    earlier->setCurrentRow(int(index));
    drawCompared();
}

void HearingTestWindow::drawCompared()
{
    if (m_results.empty())
        return;
    std::vector<Result> compared;
    for (int i = 0; i < earlier->count() && int(compared.size()) < kMostCompared; ++i)
        if (size_t(i) != m_shown && earlier->item(i)->checkState() == Qt::Checked)
            compared.push_back(m_results[size_t(i)]);
    audiogram->show(m_results[m_shown], compared);
}
