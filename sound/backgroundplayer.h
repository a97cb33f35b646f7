#pragma once
// Plays sounds on a thread of its own, so that a window answers at once
// while they play: play() returns at once. The output is used by that thread
// alone from then on (the caller keeps it alive, and sets its volume before
// the player starts). `done` runs on the player's thread when a sound has
// ended: whether it was heard whole, the end confirmed by the server (see
// AudioOutput::finish). stop() ends the sound under way as soon as it can.

#include "sound/audiooutput.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class BackgroundPlayer {
public:
    using Done = std::function<void(bool whole)>;

    explicit BackgroundPlayer(AudioOutput &output);
    // Stops the sound under way and waits for the thread.
    ~BackgroundPlayer();
    BackgroundPlayer(const BackgroundPlayer &) = delete;
    BackgroundPlayer &operator=(const BackgroundPlayer &) = delete;

    // Plays `frames` of `format` once, or again and again until stop() with
    // `repeat`. A sound under way is stopped first (its `done` says not
    // whole), one waiting to start is dropped.
    void play(const PcmFormat &format, std::vector<char> frames, bool repeat, Done done);
    // Asks whether sound can be played now (AudioOutput::available); the
    // answer comes as `done`'s argument.
    void check(const PcmFormat &format, Done done);
    // Ends the sound under way as soon as it can; drops one waiting to start
    // (its `done` never runs).
    void stop();
    // Whether a sound plays or waits to start.
    bool busy() const;

private:
    struct Job {
        PcmFormat format;
        std::vector<char> frames;
        bool repeat = false;
        bool checkOnly = false;
        Done done;
    };
    void run();
    void enqueue(Job job);

    AudioOutput &m_output;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Job> m_waiting;
    bool m_running = false;
    bool m_quit = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
