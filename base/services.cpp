/*
 * Keeps one process-wide set of services and looks into it at the moment of use: an empty callback
 * does nothing, and without a message sink texts go to standard error.
 */
#include "base/services.h"

#include <cstdio>

namespace {

class StderrSink : public MessageSink {
public:
    void error(const std::string &text) override { std::fprintf(stderr, "quenlo: %s\n", text.c_str()); }
    void information(const std::string &text) override { error(text); }
};

Services &Installed()
{
    static Services services;
    return services;
}

} // namespace

const Services &TheServices() { return Installed(); }

// Installing the returned set again undoes the change. The sink is held by pointer, so it must
// outlive its installation.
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
}

MessageSink &Messages()
{
    static StderrSink fallback;
    return Installed().messages ? *Installed().messages : fallback;
}

void ShowMessage(const std::string &text) { Messages().information(text); }

void OpenInBrowser(const std::string &url)
{
    if (Installed().openUrl)
        Installed().openUrl(url);
}
