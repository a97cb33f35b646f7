#pragma once
// The side effects the engines and windows need, behind one seam: the
// message pump, messages for the user, the program's folders and opening a
// web address (where sounds go is the sound layer's: InstallAudioOutput). The program installs the desktop's at start-up
// (InstallDesktopServices); tests install their double with one call (the
// test kit's TestServices). Qt Core only.

#include <QString>
#include <QUrl>
#include <functional>

// Who shows errors and the program's own messages.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void error(const QString &text) = 0;       // the error box
    virtual void information(const QString &text) = 0; // a message with OK
};

struct Services {
    std::function<void()> pump;                // handles pending events once (default: ProcessMessages)
    MessageSink *messages = nullptr;           // default: one line on standard error
    QString programDirectory;                  // the program's own folder (default: where it runs)
    QString programFolder;                     // where files are written (default: the rule)
    std::function<void(const QUrl &)> openUrl; // default: nothing opens
};

const Services &TheServices();
// Installs `services`; returns the set it replaces.
Services InstallServices(const Services &services);

// The seam's parts as the code uses them.
void PumpMessages();
MessageSink &Messages();
// Shows a message of the program's own (a modal box with OK on the desktop).
void ShowMessage(const QString &text);
void OpenInBrowser(const QUrl &url);
