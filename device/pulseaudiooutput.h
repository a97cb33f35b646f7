#pragma once
// Plays images on the desktop's sound server over the PulseAudio protocol,
// which PulseAudio and PipeWire's pulse server both speak.
//
// play() is synchronous. It hands the image to libpulse's own thread, which
// keeps up to half a second of sound queued at the server straight from the
// image, so a busy GUI thread cannot starve the loudspeaker; it returns when
// about kEarlyReturnMs of the sound remain to be heard, so that a repetition
// decided on in the meantime follows without a gap. The caller keeps the
// image; it is not touched after play() returns.
//
// Without a server (none running, or it went away), play() waits the sound's
// length silently, as if it had played, and says so once on stderr; the next
// play tries the server again, once and for at most two seconds, and a line
// on stderr says when sound is back. A server that stops taking the sound
// (stopped, or its sink suspended) counts as gone: every play returns within
// the sound's length and two seconds. After a second with nothing to play the
// stream is released, so that the sink may suspend and nothing runs. A sound
// counts as (nearly) heard only on the server's word: one that hangs in the
// sound's last half second, which is already handed over, is noticed too.
//
// All calls come from one thread, the GUI thread.

#include "sound/audiooutput.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

struct pa_threaded_mainloop;
struct pa_mainloop_api;
struct pa_context;
struct pa_stream;
struct pa_time_event;
struct pa_operation;
struct timeval;

class PulseAudioOutput : public AudioOutput {
public:
    static constexpr int kEarlyReturnMs = 100;

    // `whileWaiting` runs every few milliseconds while play() waits: the
    // windows repaint there, and nothing else may happen. `program` names
    // the lines on stderr.
    explicit PulseAudioOutput(std::function<void()> whileWaiting, std::string program = "quenlo");
    ~PulseAudioOutput() override;
    PulseAudioOutput(const PulseAudioOutput &) = delete;
    PulseAudioOutput &operator=(const PulseAudioOutput &) = delete;

    void play(const WaveImage &image) override;
    bool playPcm(const PcmFormat &format, const char *frames, int64_t count) override;
    bool playPcmUntil(const PcmFormat &format, const char *frames, int64_t count, const std::atomic<bool> &stop) override;
    bool finish() override;
    bool available(const PcmFormat &format) override;
    void setVolume(uint16_t left, uint16_t right) override;
    std::pair<uint16_t, uint16_t> volume() const override { return {m_left, m_right}; }
    bool playedWhole() const override { return !m_missed; }

    // Whether a stream is open at the server and takes sound (for tests).
    bool streamOpen();

private:
    bool ensureStream(const PcmFormat &format);
    bool connectContext();
    bool openStream(const PcmFormat &format);
    void releaseStream();
    // Waits (lock held) until what the stream holds has been heard.
    void letFinish();
    void dropContext();
    bool waitUntil(const std::function<bool()> &done);
    void feed(size_t bytes);
    void waitSilently(std::chrono::steady_clock::time_point until, const std::atomic<bool> *stop = nullptr);
    void missed(const std::string &why, std::chrono::steady_clock::time_point silentEnd, const std::atomic<bool> *stop);
    void armTimer(pa_time_event *&event, int milliseconds, void (*callback)(pa_mainloop_api *, pa_time_event *,
                                                                              const struct timeval *, void *));
    void disarm(pa_time_event *event);
    void requestDrain();
    void requestTiming();
    void reportOutage(const std::string &why);
    void reportBack();

    static void onContextState(pa_context *context, void *self);
    static void onStreamState(pa_stream *stream, void *self);
    static void onWriteRequest(pa_stream *stream, size_t bytes, void *self);
    static void onTiming(pa_stream *stream, int success, void *self);
    static void onDrained(pa_stream *stream, int success, void *self);
    static void onSuspended(pa_stream *stream, void *self);
    static void onDeadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self);
    static void onIdle(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self);

    std::function<void()> m_whileWaiting;
    std::string m_program;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_mainloop_api *m_api = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    pa_time_event *m_deadline = nullptr;
    pa_time_event *m_idle = nullptr;
    pa_operation *m_drain = nullptr;
    bool m_timedOut = false;
    // When the server last told where it plays (a timing update asked for
    // while the end of a sound is awaited).
    bool m_timingPending = false;
    std::chrono::steady_clock::time_point m_timingAt;
    std::chrono::steady_clock::time_point m_connectBy;
    bool m_lost = false;
    std::string m_why;

    // The frames being fed, shared with libpulse's thread under its lock.
    const char *m_frames = nullptr;
    PcmFormat m_format;       // theirs, and the open stream's
    int64_t m_next = 0;
    int64_t m_end = 0;
    uint16_t m_gainLeft = 65535;
    uint16_t m_gainRight = 65535;

    uint16_t m_left = 65535;
    uint16_t m_right = 65535;
    bool m_silent = false;
    bool m_missed = false;
    bool m_missedSinceFinish = false;
    // The drain finish() waits for: asked, answered, and how.
    pa_operation *m_finishDrain = nullptr;
    bool m_drainAnswered = false;
    bool m_drainSucceeded = false;
};
