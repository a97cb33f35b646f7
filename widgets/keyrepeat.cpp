#include "widgets/keyrepeat.h"

#include "widgets/appfilter.h"
#include "widgets/pump.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>

namespace {

class KeyRepeatFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return false;
        const auto *key = static_cast<const QKeyEvent *>(e);
        if (key->timestamp() == 0)
            return false; // made by a program, not by a keyboard
        // Event times count milliseconds on a clock of the window system;
        // the smallest difference to ours seen so far is the offset (an
        // event handled at once is late by next to nothing).
        const int64_t now =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        const int64_t stamp = int64_t(key->timestamp()) * 1000;
        m_offset = m_known ? std::min(m_offset, now - stamp) : now - stamp;
        m_known = true;
        if (e->type() == QEvent::KeyRelease) {
            m_releasedKey = key->key();
            m_releasedAt = stamp;
            return false;
        }
        // X11 repeats a held key as a release and a press of the same time;
        // Qt marks them as repeats only when it sees both at once, which it
        // does not for input that waited for a sound.
        const bool repeat = key->isAutoRepeat() || (key->key() == m_releasedKey && stamp == m_releasedAt);
        return repeat && stamp + m_offset < SoundEndedAtMicroseconds();
    }

private:
    int64_t m_offset = 0;
    bool m_known = false;
    int m_releasedKey = 0;
    int64_t m_releasedAt = -1;
};

} // namespace

void CollapseKeyRepeatsDuringSounds() { InstallApplicationFilterOnce<KeyRepeatFilter>(); }
