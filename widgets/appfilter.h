#pragma once
// An event filter on the whole application, installed once.

#include <QCoreApplication>

template <typename Filter>
void InstallApplicationFilterOnce()
{
    static Filter *filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new Filter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}
