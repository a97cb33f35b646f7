#include "device/pulseaudiooutput.h"

#include "sound/waveimage.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Half a second queued at the server: far more than a busy machine keeps a
// thread waiting, and still no delay for a new sound, which starts at once
// (prebuffering is one frame).
constexpr int kBufferMs = 500;
constexpr int kConnectTimeoutMs = 2000;
constexpr int kIdleReleaseMs = 1000;
constexpr int kWaitStepMs = 5;

using Clock = std::chrono::steady_clock;

int64_t MillisecondsOf(int64_t frames, int32_t rate) { return frames * 1000 / rate; }

pa_sample_format_t SampleFormatOf(PcmEncoding e)
{
    return e == PcmEncoding::S16 ? PA_SAMPLE_S16LE : e == PcmEncoding::S24 ? PA_SAMPLE_S24LE : PA_SAMPLE_FLOAT32LE;
}

// gain = level / 65535 on one sample of any encoding; 65535 leaves it as it is.
void ApplyGainTo(char *sample, PcmEncoding e, uint16_t level)
{
    if (e == PcmEncoding::S16) {
        int16_t v;
        std::memcpy(&v, sample, 2);
        v = ApplyGain(v, level);
        std::memcpy(sample, &v, 2);
    } else if (e == PcmEncoding::S24) {
        const auto *b = reinterpret_cast<const uint8_t *>(sample);
        const int32_t v = int32_t(uint32_t(b[0]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 24) >> 8;
        const int64_t scaled = int64_t(v) * level;
        const int32_t r = int32_t((scaled + (scaled >= 0 ? 32767 : -32767)) / 65535);
        sample[0] = char(r & 0xFF);
        sample[1] = char((r >> 8) & 0xFF);
        sample[2] = char((r >> 16) & 0xFF);
    } else {
        float v;
        std::memcpy(&v, sample, 4);
        v = float(double(v) * level / 65535.0);
        std::memcpy(sample, &v, 4);
    }
}

// Holds libpulse's lock for a scope.
class Locked {
public:
    explicit Locked(pa_threaded_mainloop *loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~Locked() { pa_threaded_mainloop_unlock(m_loop); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

} // namespace

PulseAudioOutput::PulseAudioOutput(std::function<void()> whileWaiting, std::string program)
    : m_whileWaiting(std::move(whileWaiting)), m_program(std::move(program))
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return;
    m_api = pa_threaded_mainloop_get_api(m_loop);
    if (pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}

PulseAudioOutput::~PulseAudioOutput()
{
    if (!m_loop)
        return;
    {
        Locked lock(m_loop);
        // play() returns before the end: let the last sound finish.
        letFinish();
        dropContext();
        for (pa_time_event *e : {m_deadline, m_idle})
            if (e)
                m_api->time_free(e);
        m_deadline = m_idle = nullptr;
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void PulseAudioOutput::letFinish()
{
    if (!m_stream || m_lost || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return;
    requestDrain();
    // The operation's state changes in libpulse's thread, which signals nothing itself.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kBufferMs + 500);
    while (m_drain && pa_operation_get_state(m_drain) == PA_OPERATION_RUNNING && !m_lost && Clock::now() < until) {
        pa_threaded_mainloop_unlock(m_loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
        pa_threaded_mainloop_lock(m_loop);
    }
}

void PulseAudioOutput::setVolume(uint16_t left, uint16_t right)
{
    m_left = left;
    m_right = right;
}

bool PulseAudioOutput::streamOpen()
{
    if (!m_loop)
        return false;
    Locked lock(m_loop);
    return m_stream && !m_lost && pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

// --- Playing --------------------------------------------------------------------

void PulseAudioOutput::play(const WaveImage &image)
{
    const int32_t frames = std::min(image.declaredFrames(), image.storedFrames());
    playPcm(PcmFormat{}, image.data() + kHeaderSize, frames);
}

bool PulseAudioOutput::playPcm(const PcmFormat &format, const char *data, int64_t frames)
{
    static const std::atomic<bool> never{false};
    playPcmUntil(format, data, frames, never);
    return true;
}

void PulseAudioOutput::missed(const std::string &why, Clock::time_point silentEnd, const std::atomic<bool> *stop)
{
    m_missed = true;
    m_missedSinceFinish = true;
    reportOutage(why);
    waitSilently(silentEnd, stop);
}

bool PulseAudioOutput::playPcmUntil(const PcmFormat &format, const char *data, int64_t frames, const std::atomic<bool> &stop)
{
    if (frames <= 0)
        return true;
    // Whatever the server does (gone, stopped, its sink suspended), a play
    // takes at most the sound's length and two seconds: connecting has two
    // seconds, and waiting for the sound its length and two seconds.
    const Clock::time_point start = Clock::now();
    const Clock::time_point silentEnd =
        start + std::chrono::milliseconds(std::max<int64_t>(0, MillisecondsOf(frames, format.rate) - kEarlyReturnMs));
    if (!m_loop) {
        missed("the sound library could not start", silentEnd, &stop);
        return false;
    }

    pa_threaded_mainloop_lock(m_loop);
    if (!ensureStream(format)) {
        const std::string why = m_why;
        pa_threaded_mainloop_unlock(m_loop);
        missed(why, silentEnd, &stop);
        return false;
    }
    disarm(m_idle);
    m_frames = data;
    m_next = 0;
    m_end = frames;
    m_gainLeft = m_left;
    m_gainRight = m_right;
    // The server asks for data only when it has taken some; an idle stream
    // has asked already, so the first part goes out now.
    feed(pa_stream_writable_size(m_stream));

    // Waits until everything has been handed over and little is left to hear.
    // A server that stops taking the sound ends the wait at the deadline.
    const Clock::time_point giveUp = start + std::chrono::milliseconds(MillisecondsOf(frames, format.rate) + kConnectTimeoutMs);
    bool lost = false, stalled = false, stopped = false;
    for (;;) {
        if (m_lost) {
            lost = true;
            break;
        }
        if (stop.load()) {
            stopped = true;
            break;
        }
        if (m_next == m_end) {
            // What is left to hear counts only on the server's recent word:
            // the latency runs on by itself between updates, also for a
            // server that hangs.
            requestTiming();
            pa_usec_t latency = 0;
            int negative = 0;
            if (Clock::now() - m_timingAt <= std::chrono::milliseconds(kEarlyReturnMs)
                && pa_stream_get_latency(m_stream, &latency, &negative) == 0
                && (negative || latency <= pa_usec_t(kEarlyReturnMs) * PA_USEC_PER_MSEC))
                break;
        }
        if (Clock::now() > giveUp) {
            stalled = true;
            break;
        }
        pa_threaded_mainloop_unlock(m_loop);
        m_whileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
        pa_threaded_mainloop_lock(m_loop);
    }
    m_frames = nullptr;
    if (stopped || lost) {
        // What is queued goes unheard: the sound ends now. A flushed stream
        // kept its last rendered part and played it before the next sound
        // (both servers): the next sound gets a stream of its own. A stream
        // whose sink was suspended would play what it holds once the sink
        // is back, long after the sound counted as not heard.
        releaseStream();
        if (stopped)
            m_missedSinceFinish = true;
    }
    if (stalled)
        dropContext(); // the next play connects anew, to a server that answers or to none
    else if (!lost && !stopped)
        armTimer(m_idle, kEarlyReturnMs + kIdleReleaseMs, &PulseAudioOutput::onIdle);
    pa_threaded_mainloop_unlock(m_loop);

    if (lost || stalled) {
        missed(stalled ? "the sound server does not take the sound" : "the sound server went away", silentEnd, &stop);
        return false;
    }
    if (stopped)
        return false;
    reportBack();
    return true;
}

void PulseAudioOutput::feed(size_t bytes)
{
    if (!m_frames || !m_stream)
        return;
    const int frameBytes = m_format.bytesPerFrame();
    const int sampleBytes = frameBytes / m_format.channels;
    int64_t wanted = std::min<int64_t>(int64_t(bytes) / frameBytes, m_end - m_next);
    while (wanted > 0) {
        void *data = nullptr;
        size_t size = size_t(wanted) * size_t(frameBytes);
        if (pa_stream_begin_write(m_stream, &data, &size) < 0 || size < size_t(frameBytes))
            return;
        const int64_t n = std::min<int64_t>(int64_t(size) / frameBytes, wanted);
        auto *out = static_cast<char *>(data);
        std::memcpy(out, m_frames + m_next * frameBytes, size_t(n * frameBytes));
        if (m_gainLeft != 65535 || m_gainRight != 65535)
            for (int64_t i = 0; i < n * m_format.channels; ++i)
                ApplyGainTo(out + i * sampleBytes, m_format.encoding, i % m_format.channels == 0 ? m_gainLeft : m_gainRight);
        if (pa_stream_write(m_stream, data, size_t(n * frameBytes), nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            pa_stream_cancel_write(m_stream);
            return;
        }
        m_next += n;
        wanted -= n;
    }
    if (m_next == m_end)
        requestDrain();
}

void PulseAudioOutput::requestTiming()
{
    if (m_timingPending)
        return;
    if (pa_operation *o = pa_stream_update_timing_info(m_stream, &PulseAudioOutput::onTiming, this)) {
        m_timingPending = true;
        pa_operation_unref(o);
    }
}

void PulseAudioOutput::requestDrain()
{
    // PipeWire's pulse server keeps back the last part of a sound that is
    // shorter than its period until more comes or a drain is asked for; a
    // pending drain changes nothing for a sound that follows in time.
    if (m_drain && pa_operation_get_state(m_drain) == PA_OPERATION_RUNNING)
        return;
    if (m_drain)
        pa_operation_unref(m_drain);
    m_drain = pa_stream_drain(m_stream, nullptr, nullptr);
}

bool PulseAudioOutput::finish()
{
    const bool whole = !m_missedSinceFinish;
    m_missedSinceFinish = false;
    if (!m_loop)
        return false;
    Locked lock(m_loop);
    if (m_lost) {
        releaseStream(); // nothing of it plays later (a suspended sink, back)
        return false;
    }
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return whole; // nothing queued: the sounds ended before
    // The server answers a drain once it has played all that was queued; a
    // server that hangs never does.
    disarm(m_idle);
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(m_stream, &latency, &negative) != 0 || negative)
        latency = 0;
    const Clock::time_point giveUp =
        Clock::now() + std::chrono::microseconds(latency) + std::chrono::milliseconds(kConnectTimeoutMs);
    m_drainAnswered = m_drainSucceeded = false;
    m_finishDrain = pa_stream_drain(m_stream, &PulseAudioOutput::onDrained, this);
    while (m_finishDrain && !m_drainAnswered && !m_lost && Clock::now() < giveUp) {
        pa_threaded_mainloop_unlock(m_loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
        pa_threaded_mainloop_lock(m_loop);
    }
    if (m_finishDrain) {
        if (!m_drainAnswered)
            pa_operation_cancel(m_finishDrain);
        pa_operation_unref(m_finishDrain);
        m_finishDrain = nullptr;
    }
    if (!m_drainAnswered && !m_lost) {
        // Hangs: the next play connects anew.
        m_missed = true;
        dropContext();
        reportOutage("the sound server does not take the sound");
        return false;
    }
    if (m_lost) {
        releaseStream();
        return false;
    }
    armTimer(m_idle, kIdleReleaseMs, &PulseAudioOutput::onIdle);
    return whole && m_drainAnswered && m_drainSucceeded;
}

bool PulseAudioOutput::available(const PcmFormat &format)
{
    if (!m_loop)
        return false;
    bool ok = false;
    {
        Locked lock(m_loop);
        ok = ensureStream(format);
        if (ok)
            armTimer(m_idle, kIdleReleaseMs, &PulseAudioOutput::onIdle);
    }
    if (ok)
        reportBack();
    return ok;
}

void PulseAudioOutput::waitSilently(std::chrono::steady_clock::time_point until, const std::atomic<bool> *stop)
{
    // Until the sound would have ended, so that held tones and sweeps keep
    // their pace and the processor rests.
    while (Clock::now() < until && !(stop && stop->load())) {
        m_whileWaiting();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
    }
}

void PulseAudioOutput::reportOutage(const std::string &why)
{
    if (m_silent)
        return;
    m_silent = true;
    std::fprintf(stderr, "%s: keine Tonausgabe, es geht stumm weiter (no sound output: %s; playing on silently)\n",
                 m_program.c_str(), why.c_str());
}

void PulseAudioOutput::reportBack()
{
    if (!m_silent)
        return;
    m_silent = false;
    std::fprintf(stderr, "%s: Tonausgabe wieder da (sound output is back)\n", m_program.c_str());
}

// --- Connection (all with the lock held) ---------------------------------------

bool PulseAudioOutput::ensureStream(const PcmFormat &format)
{
    // Connecting the context and opening the stream share one time limit.
    m_connectBy = Clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
    if (m_lost) {
        dropContext();
        m_lost = false;
    }
    if (!m_context && !connectContext())
        return false;
    if (m_stream && !(format == m_format)) {
        // Another rate, channel count or encoding: a stream of its own, after
        // the last sound of the old one was heard.
        letFinish();
        releaseStream();
    }
    if (!m_stream && !openStream(format)) {
        dropContext();
        return false;
    }
    return true;
}

bool PulseAudioOutput::waitUntil(const std::function<bool()> &done)
{
    m_timedOut = false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_connectBy - Clock::now()).count();
    armTimer(m_deadline, int(std::max<int64_t>(0, left)), &PulseAudioOutput::onDeadline);
    bool ok = true;
    while (!done()) {
        if (m_timedOut || m_lost) {
            ok = false;
            break;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
    disarm(m_deadline);
    return ok;
}

bool PulseAudioOutput::connectContext()
{
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Quenlo");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "quenlo");
    // The icon is installed under the desktop entry's id.
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "example.quenlo.Quenlo");
    m_context = pa_context_new_with_proplist(m_api, "Quenlo", props);
    pa_proplist_free(props);
    if (!m_context) {
        m_why = "the sound library could not start";
        return false;
    }
    pa_context_set_state_callback(m_context, &PulseAudioOutput::onContextState, this);
    // Never start a server of our own: the desktop decides which one runs.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        m_why = pa_strerror(pa_context_errno(m_context));
        dropContext();
        return false;
    }
    const bool ready = waitUntil([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; });
    if (!ready) {
        m_why = m_timedOut ? "the sound server does not answer" : pa_strerror(pa_context_errno(m_context));
        dropContext();
        m_lost = false;
        return false;
    }
    return true;
}

bool PulseAudioOutput::openStream(const PcmFormat &pcm)
{
    const pa_sample_spec format{SampleFormatOf(pcm.encoding), uint32_t(pcm.rate), uint8_t(pcm.channels)};
    m_format = pcm;
    m_stream = pa_stream_new(m_context, "Quenlo", &format, nullptr);
    if (!m_stream) {
        m_why = pa_strerror(pa_context_errno(m_context));
        return false;
    }
    pa_stream_set_state_callback(m_stream, &PulseAudioOutput::onStreamState, this);
    pa_stream_set_write_callback(m_stream, &PulseAudioOutput::onWriteRequest, this);
    pa_stream_set_suspended_callback(m_stream, &PulseAudioOutput::onSuspended, this);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(kBufferMs) * PA_USEC_PER_MSEC, &format));
    attr.prebuf = uint32_t(pcm.bytesPerFrame());
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        m_why = pa_strerror(pa_context_errno(m_context));
        releaseStream();
        return false;
    }
    const bool ready = waitUntil([this] { return pa_stream_get_state(m_stream) == PA_STREAM_READY; });
    if (!ready) {
        m_why = m_timedOut ? "the sound server does not answer" : pa_strerror(pa_context_errno(m_context));
        releaseStream();
        return false;
    }
    return true;
}

void PulseAudioOutput::releaseStream()
{
    m_timingPending = false; // a pending update goes with its stream, unanswered
    if (m_drain) {
        pa_operation_unref(m_drain);
        m_drain = nullptr;
    }
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(m_stream, nullptr, nullptr);
    if (pa_stream_get_state(m_stream) == PA_STREAM_READY || pa_stream_get_state(m_stream) == PA_STREAM_CREATING)
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void PulseAudioOutput::dropContext()
{
    releaseStream();
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseAudioOutput::armTimer(pa_time_event *&event, int milliseconds,
                                void (*callback)(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *))
{
    struct timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(milliseconds) * PA_USEC_PER_MSEC);
    if (event)
        m_api->time_restart(event, &when);
    else
        event = m_api->time_new(m_api, &when, callback, this);
}

void PulseAudioOutput::disarm(pa_time_event *event)
{
    if (event)
        m_api->time_restart(event, nullptr);
}

// --- Callbacks, in libpulse's thread with the lock held ----------------------------

void PulseAudioOutput::onContextState(pa_context *context, void *self)
{
    auto *out = static_cast<PulseAudioOutput *>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        out->m_lost = true;
    pa_threaded_mainloop_signal(out->m_loop, 0);
}

void PulseAudioOutput::onStreamState(pa_stream *stream, void *self)
{
    auto *out = static_cast<PulseAudioOutput *>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        out->m_lost = true;
    pa_threaded_mainloop_signal(out->m_loop, 0);
}

void PulseAudioOutput::onSuspended(pa_stream *stream, void *self)
{
    // A sink suspended under a playing stream takes nothing more (PulseAudio)
    // or comes back changed (PipeWire): the stream counts as gone, and the
    // next play opens a new one.
    auto *out = static_cast<PulseAudioOutput *>(self);
    if (pa_stream_is_suspended(stream) > 0)
        out->m_lost = true;
    pa_threaded_mainloop_signal(out->m_loop, 0);
}

void PulseAudioOutput::onTiming(pa_stream *, int success, void *self)
{
    auto *out = static_cast<PulseAudioOutput *>(self);
    out->m_timingPending = false;
    if (success)
        out->m_timingAt = Clock::now();
}

void PulseAudioOutput::onDrained(pa_stream *, int success, void *self)
{
    auto *out = static_cast<PulseAudioOutput *>(self);
    out->m_drainAnswered = true;
    out->m_drainSucceeded = success != 0;
    pa_threaded_mainloop_signal(out->m_loop, 0);
}

void PulseAudioOutput::onWriteRequest(pa_stream *, size_t bytes, void *self)
{
    static_cast<PulseAudioOutput *>(self)->feed(bytes);
}

void PulseAudioOutput::onDeadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *out = static_cast<PulseAudioOutput *>(self);
    out->m_timedOut = true;
    out->disarm(out->m_deadline);
    pa_threaded_mainloop_signal(out->m_loop, 0);
}

void PulseAudioOutput::onIdle(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *out = static_cast<PulseAudioOutput *>(self);
    out->disarm(out->m_idle);
    // Nothing played for a second: let the sink suspend.
    if (!out->m_frames && !out->m_lost)
        out->releaseStream();
}
