#include "widgets/richedit.h"

#include "widgets/design.h"

#include <QMimeData>

namespace {

bool HasData(const QMimeData *source) { return source && !source->formats().isEmpty(); }

} // namespace

RichEdit::RichEdit(QWidget *parent) : QTextEdit(parent)
{
    // The texts' own colours are meant for a white page, whatever the
    // desktop's palette.
    ForceBaseColours(this, Qt::white);
}

bool RichEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return HasData(source) && QTextEdit::canInsertFromMimeData(source);
}

void RichEdit::insertFromMimeData(const QMimeData *source)
{
    if (HasData(source))
        QTextEdit::insertFromMimeData(source);
}
