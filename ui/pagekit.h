#pragma once
// What the Hörtest's and the measuring window's pages, laid out with Qt's
// layouts, make their controls of: a wrapping plain label, a button named
// for screen readers, and a label whose new text a screen reader hears.

#include <QLabel>
#include <QPushButton>
#include <QString>

inline QLabel *Text(const QString &text = QString())
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

inline QPushButton *Button(const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    return b;
}

// Sets a label's text and what a screen reader says of it.
inline void Say(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setAccessibleName(text);
}
