#include "base/services.h"

#include "base/pump.h"

#include <cstdio>

namespace {

class StderrSink : public MessageSink {
public:
    void error(const QString &text) override { std::fprintf(stderr, "quenlo: %s\n", qPrintable(text)); }
    void information(const QString &text) override { error(text); }
};

Services &Installed()
{
    static Services services;
    return services;
}

} // namespace

const Services &TheServices() { return Installed(); }

Services InstallServices(const Services &services)
{
    Services previous = Installed();
    Installed() = services;
    return previous;
}

void PumpMessages()
{
    if (Installed().pump)
        Installed().pump();
    else
        ProcessMessages();
}

MessageSink &Messages()
{
    static StderrSink fallback;
    return Installed().messages ? *Installed().messages : fallback;
}

void ShowMessage(const QString &text) { Messages().information(text); }

void OpenInBrowser(const QUrl &url)
{
    if (Installed().openUrl)
        Installed().openUrl(url);
}
