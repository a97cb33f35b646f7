#pragma once
// The one guard around every handler that Qt invokes: an uncaught error is
// shown in a modal error box and the program goes on. No exception may cross
// Qt's event loop.

#include <QString>
#include <functional>

// Runs fn; on an error reports it and returns false.
bool Guarded(const std::function<void()> &fn);

// Runs a handler that Qt invoked for input, a timer or an accessibility
// request: guarded, or, when that happens during the wait of a synchronous
// playback, at the next message pump.
void RunHandler(const std::function<void()> &fn);

// Who shows errors and the program's own messages. The default shows modal
// boxes; tests install a recorder so that nothing waits for a click.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void error(const QString &text) = 0;       // the error box
    virtual void information(const QString &text) = 0; // ShowMessage with OK
};

MessageSink &Messages();
// Replaces the sink; returns the previous one. The caller keeps ownership.
MessageSink *SetMessageSink(MessageSink *sink);

// Shows a message of the program's own in a modal box with an OK button.
void ShowMessage(const QString &text);
