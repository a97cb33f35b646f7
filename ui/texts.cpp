/*
 * Supplies the start window's two RTF texts and the targets of its link buttons. The texts are
 * compile-time constants, whereas the two homepage addresses are looked up on disk at each call
 * and come back as file URLs. That lookup asks for the program's own directory, so the application
 * object has to exist first. The contact and download addresses are fixed and touch no disk.
 */
#include "ui/texts.h"
#include "widgets/qtext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// Letters outside ASCII are written as \'xx in code page 1252, \'fc for ü, so the literal does not
// depend on the encoding of the source file. The empty first entry of the colour table is the
// default colour \cf0, which makes \cf1 red, \cf2 blue and \cf3 green. Line breaks in the text
// come from \par; the \r\n pairs only divide the source.
const char *const kAboutRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031"
    "{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 Arial;}{\\f1\\froman\\fprq2\\fcharset0 Times New Roman;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green128\\blue0;}\r\n"
    "{\\stylesheet{ Normal;}{\\s1 heading 1;}{\\s2 heading 2;}}\r\n"
    "\\viewkind4\\uc1\\pard\\qc\\cf1\\b\\f0\\fs48 Quenlo\\par\r\n"
    "\\cf2\\fs32 Version 1.0, Dezember 2026\\par\r\n"
    "vom Quenlo-Projekt\\par\r\n"
    "\\b0\\fs24\\par\r\n"
    "Freeware: Sie d\\'fcrfen das Programm kostenlos benutzen\\par\r\n"
    "und unver\\'e4ndert weitergeben.\\par\r\n"
    "Die Benutzung geschieht auf eigene Gefahr.\\par\r\n"
    "\\cf0\\par\r\n"
    "\\cf3\\b\\fs20 Wenn Ihnen das Programm gef\\'e4llt, dann schicken Sie eine Email an\\cf0\\b0 :\\par\r\n"
    "\\pard\\s1\\keepn\\qc\\cf1\\b kontakt@quenlo.example\\par\r\n"
    "\\pard\\qc\\cf3 Anregungen, Kritik oder Fehlerbenachrichtigung an dieselbe Adresse.\\cf0\\b0\\par\r\n"
    "\\par\r\n"
    "\\cf1\\b Viel Freude beim H\\'f6ren!\\par\r\n"
    "\\pard\\s2\\keepn\\qc Das Quenlo-Projekt\\par\r\n"
    "\\pard\\qc Musterstadt\\par\r\n"
    "\\cf2\\f1\\fs32 www.quenlo.example\\cf0\\b0\\f0\\fs20\r\n"
    "}\r\n";

// The space after a control word such as \fs24 only ends that word. The next literal therefore
// begins with a second space, the one the reader sees.
const char *const kHintRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031"
    "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fnil\\fcharset0 MS Sans Serif;}"
    "{\\f2\\fmodern\\fprq1\\fcharset0 Courier New;}{\\f3\\fmodern\\fprq1\\fcharset0 Courier New;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue0;}\r\n"
    "\\viewkind4\\uc1\\pard\\ql\\f0\\fs24 Das menschliche \\cf1\\b\\f1\\fs20 H\\'f6rspektrum\\cf0\\b0\\f0\\fs24 "
    " umfasst beim Kleinkind Frequenzen von 20 bis 20 000 Hertz. Mit zunehmenden Alter sinkt die Grenze: "
    "mittel: bis 14 000 Hz, alt: nicht einmal mehr 8 000 Hz. Der \"Schwund\" betr\\'e4gt dann etwa eine Oktave "
    "im allerh\\'f6chsten Klangfarbenbereich. Verst\\'e4ndnisschwierigkeiten beginnen, wenn man Zischlaute "
    "(bis ca. 6 000 Hz) nicht mehr unterscheiden kann oder T\\'f6ne bei 50 Hz nicht mehr wahrnimmt. "
    "(Dann ist aber ein Audiogramm mit pr\\'e4ziser Lautst\\'e4rkemessung in Dezibel beim "
    "H\\'f6rger\\'e4teakustiker f\\'e4llig.)\\par\r\n"
    "\\par\r\n"
    "\\cf1\\b\\f1\\fs20 Mit diesem Programm k\\'f6nnen Sie Ihr Geh\\'f6r testen.\\cf0\\b0\\f0\\fs24 "
    " Zum Vergleich ben\\'f6tigen Sie anfangs noch aus zwei Gr\\'fcnden eine j\\'fcngere Person.\\par\r\n"
    "\\par\r\n"
    "1. Zum Vergleich: Bei welcher Lautst\\'e4rke h\\'f6rt ein \"normaler\" Mensch einen bestimmten Ton? "
    "(Im Tieftonbereich muss die Lautst\\'e4rke erheblich angehoben werden!)\\par\r\n"
    "\\par\r\n"
    "2. Zur \\'dcberpr\\'fcfung Ihrer Anlage: Werden T\\'f6ne im Grenzbereich \\'fcberhaupt (klirrfrei) "
    "wiedergegeben?\r\n"
    "}\r\n";

namespace {
// The pages shipped with the program live in "html" beside it (or, in an
// installed layout, in ../share/quenlo/html).
QUrl shippedPage(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath();
    // The first directory that holds the page wins, so a copy beside the program goes before an
    // installed one. With the program in /usr/bin, the second candidate is /usr/share/quenlo/html.
    for (const QString &cand : {dir + QStringLiteral("/html/"), dir + QStringLiteral("/../share/quenlo/html/")}) {
        const QFileInfo fi(cand + name);
        if (fi.exists())
            return QUrl::fromLocalFile(fi.absoluteFilePath());
    }
    // With the page in neither place, the result is still a file URL, naming the path beside the
    // program, so callers never get an empty address.
    return QUrl::fromLocalFile(dir + QStringLiteral("/html/") + name);
}
} // namespace

QUrl HomepageSpecialUrl() { return shippedPage(QStringLiteral("hoertest.html")); }
QUrl HomepageUrl() { return shippedPage(QStringLiteral("index.html")); }
QUrl ContactUrl() { return QUrl(QStringLiteral("https://quenlo.example/kontakt.html")); }
QUrl DownloadUrl() { return QUrl(QStringLiteral("https://download.heise.example/quenlo")); }
