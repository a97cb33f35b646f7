#pragma once
// quenlo-render run in this process: its status, what it wrote to standard
// output and its error line. For the suites that link the renderer.

#include "render/render.h"
#include "widgets/qtext.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QStringList>

#include <cstdio>
#include <utility>

// quenlo-render with these arguments: its status, what it wrote to standard
// output and the one error line.
struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

inline Run Render(const QStringList &args, RenderIo io = {})
{
    Run r;
    FILE *out = std::tmpfile();
    FILE *err = std::tmpfile();
    io.out = out;
    io.err = err;
    r.status = RunRender(STexts(args), io);
    for (auto [file, bytes] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
        std::rewind(file);
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes->append(buffer, qsizetype(n));
        std::fclose(file);
    }
    return r;
}

// quenlo-render run in an empty current folder; `left` gets the files it
// left there (none, for a refused command line).
inline Run RenderInEmptyFolder(const QStringList &args, QStringList &left)
{
    const QString here = QDir::currentPath();
    QTemporaryDir empty;
    QDir::setCurrent(empty.path());
    const Run r = Render(args);
    left = QDir(empty.path()).entryList(QDir::Files | QDir::Hidden);
    QDir::setCurrent(here);
    return r;
}
