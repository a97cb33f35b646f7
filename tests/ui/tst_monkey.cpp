// Random input into all three windows, with the recording output: clicks,
// double clicks, keys, drags, wheel turns, pastes and drops of odd clipboard
// data, closing and restarting the program, and input queued while a sound
// plays. The program must never crash (the sanitizer build aborts on any
// memory fault), every error must reach the user as one of the program's own
// messages, and every settings file written must read back whole.
//
// QUENLO_MONKEY_EVENTS sets the number of events (3000), QUENLO_MONKEY_SEED
// the seed (1), so that a failure can be replayed.

#include "ui/forms.h"
#include "ui/startwindow.h"
#include "kit/fixtures.h"
#include "ui/generatorwindow.h"
#include "pitchgrid/settingsfile.h"
#include "ui/pitchgridwindow.h"
#include "widgets/controls.h"
#include "widgets/desktop.h"
#include "base/errors.h"
#include "base/numbertext.h"
#include "base/programfolder.h"
#include "widgets/pump.h"
#include "base/safefile.h"
#include "widgets/spinedit.h"
#include "kit/recordingoutput.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStyleHints>
#include <QDir>
#include <QTest>
#include <QTimer>

namespace {


const QList<int> kKeys = {Qt::Key_0,    Qt::Key_1,     Qt::Key_4,      Qt::Key_5,     Qt::Key_9,      Qt::Key_A,
                          Qt::Key_X,    Qt::Key_Comma, Qt::Key_Period, Qt::Key_Minus, Qt::Key_Space,  Qt::Key_Return,
                          Qt::Key_Tab,  Qt::Key_Up,    Qt::Key_Down,   Qt::Key_Left,  Qt::Key_Right,  Qt::Key_PageUp,
                          Qt::Key_Home, Qt::Key_End,   Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Escape, Qt::Key_F4};

// What a user may paste or drop.
QMimeData *OddData(QRandomGenerator &random)
{
    auto *data = new QMimeData;
    switch (random.bounded(8)) {
    case 0: break; // nothing at all
    case 1: data->setText(QStringLiteral("440\n")); break;
    case 2: data->setText(QStringLiteral("1000,5\r\n22001\r\n")); break;
    case 3: data->setHtml(QStringLiteral("<b>fett</b><img src=\"x.png\"><table><tr><td>1</td></tr></table>")); break;
    case 4: data->setText(QString(20000, QLatin1Char('9'))); break;
    case 5: data->setText(QString("50") + QChar(0) + "00"); break;
    case 6: data->setData(QStringLiteral("text/rtf"), "{\\rtf1\\fs99999999999 \\'ff}"); break;
    default: data->setImageData(QImage(4, 4, QImage::Format_RGB32)); break;
    }
    return data;
}

// The program's own error texts; anything else escaped its error handling.
bool IsProgramError(const QString &text)
{
    static const QRegularExpression known(QStringLiteral(
        "^(Fehler bei Bereichsprüfung|Integerüberlauf|Division durch Null|Ungültige Gleitkommaoperation"
        "|'.*' ist kein gültiger (Integer|Gleitkomma)wert|Datei .* kann nicht erstellt werden"
        "|Expandieren des Speicher-Stream wegen Speichermangel nicht möglich)$"),
        QRegularExpression::DotMatchesEverythingOption);
    return known.match(text).hasMatch();
}

} // namespace

class TestMonkey : public QObject {
    Q_OBJECT
    TestServices services;
    RecordingOutput &output = services.output;
    RecordingSink &sink = services.sink;
    const QString folderPath = services.folder();
    QRandomGenerator random;
    int events = 0;
    int queuedDuringPlay = 0;
    int restarts = 0;
    int playsThisEvent = 0;
    int plays = 0;
    QTimer closePopups;
    QTimer endLongHolds;
    QElapsedTimer eventClock;

    QWidget *visibleWindow() const
    {
        for (QWidget *w : {static_cast<QWidget *>(Form1), static_cast<QWidget *>(Form1a),
                           static_cast<QWidget *>(Form1tongenerator)})
            if (w && w->isVisible())
                return w;
        return nullptr;
    }

    QWidget *randomWidget(QWidget *window)
    {
        QList<QWidget *> all{window};
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->isVisible() && w->isEnabled() && w->width() > 0 && w->height() > 0)
                all << w;
        return all[random.bounded(int(all.size()))];
    }

    QPoint randomPoint(QWidget *w)
    {
        // Now and then just outside, as a drag that leaves the control.
        const int margin = random.bounded(10) == 0 ? 20 : 0;
        return QPoint(random.bounded(-margin, w->width() + margin), random.bounded(-margin, w->height() + margin));
    }

    // Keeps a run short: a tone of hours (a length typed with many digits)
    // would only cost time and memory here.
    void keepLengthsModest()
    {
        for (SpinEdit *s : {Form1a->ui.SpinEdit1, Form1tongenerator->ui.SEDauer})
            if (std::abs(int64_t(s->value())) > 20000)
                s->typeText(QStringLiteral("1000"));
    }

    void restart()
    {
        DestroyForms();
        ++restarts;
        // What the last run saved must read back whole.
        std::string bytes;
        QVERIFY(ReadRegularFile(S(QDir(folderPath).filePath("tst_monkey.ini")), kSettingsReadLimit, bytes));
        const std::vector<std::string> lines = SettingsLines(bytes, 10);
        QCOMPARE(lines.size(), size_t(kSettingsLines));
        for (size_t i : {0, 3, 4}) {
            int32_t v;
            QVERIFY2(TryStrToInt(lines[i], v), lines[i].c_str());
        }
        CreateForms();
        Form1->show();
    }

    void act(QWidget *window, bool queued)
    {
        QWidget *w = randomWidget(window);
        const QPoint p = randomPoint(w);
        auto post = [&](QEvent *e) {
            if (queued)
                QCoreApplication::postEvent(w, e);
            else {
                QApplication::sendEvent(w, e);
                delete e;
            }
        };
        auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
            post(new QMouseEvent(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier));
        };
        const int choice = random.bounded(100);
        const Qt::MouseButton button = random.bounded(6) == 0 ? Qt::RightButton
                                       : random.bounded(6) == 0 ? Qt::MiddleButton
                                                                : Qt::LeftButton;
        if (choice < 35) {
            mouse(QEvent::MouseButtonPress, p, button);
            mouse(QEvent::MouseButtonRelease, p, button);
        } else if (choice < 42) {
            mouse(QEvent::MouseButtonPress, p, button);
            mouse(QEvent::MouseButtonRelease, p, button);
            mouse(QEvent::MouseButtonDblClick, p, button);
            mouse(QEvent::MouseButtonRelease, p, button);
        } else if (choice < 52) {
            const QPoint to = randomPoint(w);
            mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
            post(new QMouseEvent(QEvent::MouseMove, (p + to) / 2, w->mapToGlobal((p + to) / 2), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier));
            post(new QMouseEvent(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                                 Qt::NoModifier));
            mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton);
        } else if (choice < 55) {
            post(new QMouseEvent(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier));
        } else if (choice < 58) {
            post(new QWheelEvent(p, w->mapToGlobal(p), QPoint(), QPoint(0, random.bounded(2) ? 120 : -120),
                                 Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
        } else if (choice < 60) {
            post(new QContextMenuEvent(QContextMenuEvent::Mouse, p, w->mapToGlobal(p)));
        } else if (choice < 85) {
            QWidget *target = QApplication::focusWidget() && random.bounded(4) != 0 ? QApplication::focusWidget() : w;
            const int key = kKeys[random.bounded(int(kKeys.size()))];
            const Qt::KeyboardModifiers mod = random.bounded(8) == 0 ? Qt::ShiftModifier : Qt::NoModifier;
            const QString text = key < 0x1000000 ? QString(QChar(key)).toLower() : QString();
            QEvent *press = new QKeyEvent(QEvent::KeyPress, key, mod, text);
            QEvent *release = new QKeyEvent(QEvent::KeyRelease, key, mod, text);
            w = target;
            post(press);
            post(release);
        } else if (choice < 95) {
            QGuiApplication::clipboard()->setMimeData(OddData(random));
            QWidget *target = QApplication::focusWidget() && random.bounded(3) != 0 ? QApplication::focusWidget() : w;
            w = target;
            post(new QKeyEvent(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString()));
        } else if (choice < 98) {
            if (queued)
                return; // a drop is a conversation with the dragging program, never queued
            std::unique_ptr<QMimeData> data(OddData(random));
            QDragEnterEvent enter(p, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &enter);
            QDropEvent drop(p, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &drop);
        } else {
            w = window;
            post(new QCloseEvent); // the title bar's close box
        }
        ++events;
    }

private slots:
    void initTestCase()
    {
        // A text drag would start a drag loop that only a real mouse ends.
        QGuiApplication::styleHints()->setStartDragDistance(1 << 20);
        services.setFolders(folderPath);
        const QByteArray seed = qgetenv("QUENLO_MONKEY_SEED");
        random.seed(seed.isEmpty() ? 1 : seed.toUInt());
        output.during = [this](int) {
            // Input made while a sound plays waits for the next pump.
            if (QWidget *window = visibleWindow(); window && random.bounded(3) == 0) {
                act(window, true);
                ++queuedDuringPlay;
            }
            // A hold that nothing in this step ends is ended by the user.
            if (++playsThisEvent % 40 == 0)
                Later([] {
                    if (Form1a)
                        Form1a->CheckBox1->setTicked(false);
                    if (Form1tongenerator)
                        Form1tongenerator->ui.CheckBox1->setTicked(false);
                });
        };
        // A hold or sweep that runs on for seconds (one that plays nothing,
        // with length 0, too) is ended as a user would, at a message pump.
        connect(&endLongHolds, &QTimer::timeout, [this] {
            if (eventClock.elapsed() > 3000)
                Guarded([] {
                    Form1a->CheckBox1->setTicked(false);
                    Form1tongenerator->ui.CheckBox1->setTicked(false);
                });
        });
        endLongHolds.start(500);
        // Context menus of some controls run a loop of their own until closed.
        connect(&closePopups, &QTimer::timeout, [] {
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
        closePopups.start(50);
        CreateForms();
        Form1->show();
    }

    void randomInput()
    {
        const QByteArray count = qgetenv("QUENLO_MONKEY_EVENTS");
        const int total = count.isEmpty() ? 3000 : count.toInt();
        while (events < total) {
            playsThisEvent = 0;
            eventClock.start();
            QWidget *window = visibleWindow();
            if (!window) {
                restart(); // "Beenden": the program ends and is started again
                if (QTest::currentTestFailed())
                    return;
                continue;
            }
            keepLengthsModest();
            plays += int(output.plays.size());
            output.plays.clear();
            act(window, false);
            ProcessMessages();
            if (QApplication::activePopupWidget() && random.bounded(2) == 0)
                QApplication::activePopupWidget()->close();
        }
        qInfo("%d events (%d of them queued during a playback), %d plays, %d restarts, %lld messages", events,
              queuedDuringPlay, plays, restarts, static_cast<long long>(sink.errors.size() + sink.infos.size()));
        for (const QString &e : sink.errors)
            QVERIFY2(IsProgramError(e), qPrintable(e));
        restart();
    }

    void cleanupTestCase()
    {
        output.during = nullptr;
        DestroyForms();
    }
};

QTEST_MAIN(TestMonkey)
#include "tst_monkey.moc"
