// Under a real X server: a click made while a sound plays stays queued and is
// handled at the next message pump, with no further input.

#include "widgets/pump.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>

class TestPump : public QObject {
    Q_OBJECT
private slots:
    void clickDuringPlaybackIsHandledAtTheNextPump()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X server that the test command starts");
        QPushButton button(QStringLiteral("Halt"));
        int clicks = 0;
        connect(&button, &QPushButton::clicked, [&] { ++clicks; });
        button.setGeometry(200, 200, 120, 40);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::qWait(200);
        const QPoint centre = button.mapToGlobal(button.rect().center());

        // The click arrives while the GUI thread waits the way a playback does.
        QVERIFY(QProcess::startDetached(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("sleep 0.3; xdotool mousemove %1 %2 click 1")
                                       .arg(centre.x())
                                       .arg(centre.y())}));
        QElapsedTimer playing;
        playing.start();
        while (playing.elapsed() < 1500) {
            ProcessPaintOnly();
            QThread::msleep(2);
        }
        QCOMPARE(clicks, 0);

        ProcessMessages();
        QCOMPARE(clicks, 1);
    }
};

int main(int argc, char **argv)
{
    const QByteArray display = qgetenv("QUENLO_TEST_DISPLAY");
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);
    TestPump test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pump.moc"
