#pragma once
// The side effects the engines and windows need, behind one seam: the
// message pump, messages for the user, the program's folders and opening a
// web address (where sounds go is the sound layer's: InstallAudioOutput). The
// windows install the desktop's at start-up (InstallDesktopServices); tests
// install their double with one call (the test kit's TestServices). Texts
// are UTF-8.

#include <functional>
#include <string>

// Who shows errors and the program's own messages.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void error(const std::string &text) = 0;       // the error box
    virtual void information(const std::string &text) = 0; // a message with OK
};

struct Services {
    std::function<void()> pump;                        // handles pending events once (default: nothing to handle)
    MessageSink *messages = nullptr;                   // default: one line on standard error
    std::string programDirectory;                      // the program's own folder (default: where it runs)
    std::string programFolder;                         // where files are written (default: the rule)
    std::function<void(const std::string &)> openUrl; // default: nothing opens
};

const Services &TheServices();
// Installs `services`; returns the set it replaces.
Services InstallServices(const Services &services);

// The seam's parts as the code uses them.
void PumpMessages();
MessageSink &Messages();
// Shows a message of the program's own (a modal box with OK on the desktop).
void ShowMessage(const std::string &text);
void OpenInBrowser(const std::string &url);
