// quenlo-render: the program's tones from the command line.

#include "render/render.h"
#include "sound/pulseaudiooutput.h"

#include <QCoreApplication>
#include <QLocale>

#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Numbers on the command line are read the same everywhere; a decimal
    // comma is accepted beside the point where it is meant.
    QLocale::setDefault(QLocale::c());
    std::unique_ptr<PulseAudioOutput> output;
    RenderIo io;
    io.audio = [&output]() -> AudioOutput * {
        if (!output)
            output = std::make_unique<PulseAudioOutput>([] {});
        return output.get();
    };
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return RunRender(args, io);
}
