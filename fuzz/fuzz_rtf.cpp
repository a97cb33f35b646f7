// Any bytes into the RTF reader: no crash, no undefined behaviour.

#include "widgets/rtfreader.h"

#include <QGuiApplication>
#include <QTextDocument>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv); // fonts for the document's formats
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTextDocument doc;
    if (LoadRtf(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), &doc))
        (void)doc.toPlainText();
    return 0;
}
