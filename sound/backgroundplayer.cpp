/*
 * Runs one job at a time on a thread of its own, with a single place for the next one. Callers
 * fill or empty that place under the mutex and set m_stop to cut short the running job; the thread
 * takes the job out and plays it with the mutex released.
 */
#include "sound/backgroundplayer.h"

// m_thread is declared last, so the members run() uses exist before it starts.
BackgroundPlayer::BackgroundPlayer(AudioOutput &output) : m_output(output), m_thread([this] { run(); }) {}

BackgroundPlayer::~BackgroundPlayer()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_waiting.reset();
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void BackgroundPlayer::enqueue(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_running)
            m_stop = true;
        // Replaces a job still waiting, whose done is then never called.
        m_waiting = std::move(job);
    }
    m_changed.notify_all();
}

void BackgroundPlayer::play(const PcmFormat &format, std::vector<char> frames, bool repeat, Done done)
{
    enqueue(Job{format, std::move(frames), repeat, false, std::move(done)});
}

void BackgroundPlayer::check(const PcmFormat &format, Done done) { enqueue(Job{format, {}, false, true, std::move(done)}); }

void BackgroundPlayer::stop()
{
    std::lock_guard lock(m_mutex);
    m_waiting.reset();
    if (m_running)
        m_stop = true;
}

bool BackgroundPlayer::busy() const
{
    std::lock_guard lock(m_mutex);
    return m_running || m_waiting;
}

void BackgroundPlayer::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_quit || m_waiting; });
            if (m_quit)
                return;
            job = std::move(*m_waiting);
            m_waiting.reset();
            // Cleared under the lock that takes the job, so a stop meant for the previous job
            // cannot end this one.
            m_stop = false; // a stop from now on is this job's
            m_running = true;
        }
        bool whole = false;
        if (job.checkOnly) {
            whole = m_output.available(job.format);
        } else {
            // Repeated until stopped, or until a repetition was not heard.
            const int64_t count = int64_t(job.frames.size()) / job.format.bytesPerFrame();
            bool heard = true;
            do
                heard = m_output.playPcmUntil(job.format, job.frames.data(), count, m_stop);
            while (job.repeat && heard && !m_stop.load());
            // finish() comes first so that it runs even after a failed or stopped sound; it
            // reports on everything since its last call.
            whole = m_output.finish() && heard && !m_stop.load();
        }
        // Called without the lock, so done may itself call play(); busy() stays true until it
        // returns.
        if (job.done)
            job.done(whole);
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
}
