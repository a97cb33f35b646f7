/*
 * Keeps empty mime data, null or without formats, away from QTextEdit: the query answers false and
 * the insertion does nothing; otherwise the base class decides.
 */
#include "platform/richedit.h"

#include <QMimeData>

namespace {

bool HasData(const QMimeData *source) { return source && !source->formats().isEmpty(); }

} // namespace

RichEdit::RichEdit(QWidget *parent) : QTextEdit(parent) {}

bool RichEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return HasData(source) && QTextEdit::canInsertFromMimeData(source);
}

void RichEdit::insertFromMimeData(const QMimeData *source)
{
    if (HasData(source))
        QTextEdit::insertFromMimeData(source);
}
