// Quenlo: a tone generator with a German user interface.

#include "app/forms.h"
#include "app/unit1.h"
#include "platform/pump.h"
#include "sound/pulseaudiooutput.h"

#include <QApplication>
#include <QFont>
#include <QScreen>
#include <QStyle>
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const bool haveDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")
                             || std::getenv("QT_QPA_PLATFORM");
    if (!haveDisplay) {
        std::fprintf(stderr, "quenlo: needs a graphical display (DISPLAY or WAYLAND_DISPLAY is not set).\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quenlo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tongenerator"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Liberation Sans has the metrics of the fonts the layout was designed with.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {QStringLiteral("Liberation Sans"), QStringLiteral("Sans Serif")});

    PulseAudioOutput output(ProcessPaintOnly);
    CreateForms(output);

    // The start window opens in the centre of the desktop.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        Form1->move(area.center() - QPoint(Form1->width() / 2, Form1->height() / 2));
    }
    Form1->show();
    const int rc = QApplication::exec();
    DestroyForms();
    return rc;
}
