// Quenlo: a tone generator with a German user interface.

#include "ui/forms.h"
#include "ui/hearingtestwindow.h"
#include "ui/measurewindow.h"
#include "ui/startwindow.h"
#include "widgets/design.h"
#include "widgets/desktop.h"
#include "widgets/pump.h"
#include "device/pulseaudiomeasuring.h"
#include "device/pulseaudiooutput.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char *const kHelp =
    "Aufruf: quenlo [--hoertest | --messen | --help | --version]\n"
    "Tongenerator mit Wellenbild, Tonhöhentabelle, Lautsprechertest, Hörtest und Messen.\n"
    "Ohne Optionen öffnet sich das Startfenster.\n"
    "\n"
    "Usage: quenlo [--hoertest | --messen | --help | --version]\n"
    "Tone generator with a waveform drawing, a grid of pitches, a loudspeaker test, a\n"
    "hearing test and measuring (German user interface). Without options the start window opens.\n"
    "\n"
    "  --hoertest  den Hörtest öffnen / open the hearing test\n"
    "  --messen    Lautsprecher und Raum messen, Prüfsignale / measure loudspeakers and rooms, test signals\n"
    "  --help      diese Hilfe / this help\n"
    "  --version   Version\n";

// Options a desktop program answers without opening a window; anything
// else is left to the toolkit (-platform, -style, ...).
int AnswerOption(const char *arg)
{
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
        std::printf("quenlo %s\n", QUENLO_VERSION);
        return 0;
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i)
        if (const int rc = AnswerOption(argv[i]); rc >= 0)
            return rc;
    const bool haveDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")
                             || std::getenv("QT_QPA_PLATFORM");
    if (!haveDisplay) {
        std::fprintf(stderr, "quenlo: needs a graphical display (DISPLAY or WAYLAND_DISPLAY is not set).\n");
        return 2;
    }
    QApplication app(argc, argv);
    // Qt has taken its own options (-platform, -style, ...); the program
    // itself takes none but those answered above, --hoertest and --messen.
    QStringList rest = QApplication::arguments().mid(1);
    const bool hearingTest = rest.removeAll(QStringLiteral("--hoertest")) > 0;
    const bool measure = rest.removeAll(QStringLiteral("--messen")) > 0;
    if (!rest.isEmpty()) {
        std::fprintf(stderr, "quenlo: unbekannte Option '%s' (unknown option; see quenlo --help)\n", qPrintable(rest[0]));
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("quenlo"));
    QApplication::setApplicationVersion(QStringLiteral(QUENLO_VERSION));
    // No application display name: Qt would append it to every window title.
    QApplication::setDesktopFileName(QStringLiteral("example.quenlo.Quenlo"));
    QApplication::setQuitOnLastWindowClosed(false);
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quenlo-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    LoadGermanQtTexts();
    ExposeWindowsAsFrames();

    PulseAudioOutput output(ProcessPaintOnly);
    InstallAudioOutput(&output);
    InstallDesktopServices();
    if (hearingTest) {
        // The hearing test alone; the program ends with its window. Its
        // sounds play on a thread of their own, through an output of their own.
        PulseAudioOutput hearingOutput([] {});
        HearingTestWindow window(hearingOutput);
        // A check may ask for fewer frequencies: "1000,4000".
        for (const QString &f : qEnvironmentVariable("QUENLO_HOERTEST_FREQUENCIES").split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (const int hz = f.trimmed().toInt(); hz >= 20 && hz <= 20000)
                window.onlyFrequencies.push_back(hz);
        CentreOnScreen(&window);
        window.show();
        QApplication::setQuitOnLastWindowClosed(true);
        return QApplication::exec();
    }
    if (measure) {
        // The measuring window alone; the program ends with it. Measurements
        // and signals have connections of their own to the sound server.
        PulseAudioMeasuring measuring("quenlo");
        PulseAudioOutput signalOutput([] {});
        MeasureWindow window(measuring, signalOutput);
        CentreOnScreen(&window);
        window.show();
        QApplication::setQuitOnLastWindowClosed(true);
        return QApplication::exec();
    }
    CreateForms();

    // The start window opens in the centre of the desktop.
    CentreOnScreen(Form1);
    CentreAgainWhenFramed(Form1);
    Form1->show();
    const int rc = QApplication::exec();
    DestroyForms();
    return rc;
}
