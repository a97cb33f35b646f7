/*
 * Lists a sound server's devices, and plays a mono signal while recording an input, over a
 * connection opened for each call. Libpulse's thread runs the callbacks, which fill structs on the
 * caller's stack, and the caller polls those structs. A measurement goes through fixed stages:
 * look up both devices, open both streams with playback paused, wait for the first recorded
 * frames, start playback, hand over the signal, drain it, then record a tail. The request's
 * samples must stay unchanged until the call returns, because the write callback reads them in
 * place.
 */
#include "device/pulseaudiomeasuring.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// How long a busy machine may take to connect or to open a stream: far more
// than the tenths of a second an idle one needs.
constexpr auto kPatience = std::chrono::seconds(5);

// One connection: the loop's thread runs the callbacks, which only note what
// happened under the loop's lock; the caller looks every few milliseconds.
struct Connection {
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;

    // A failed step leaves context null, which ready() turns into false; loop may still be set
    // then, and the destructor frees it. Connecting before the loop's thread starts needs no lock.
    explicit Connection(const std::string &program)
    {
        loop = pa_threaded_mainloop_new();
        if (!loop)
            return;
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Quenlo");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "quenlo");
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), program.c_str(), props);
        pa_proplist_free(props);
        if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
            || pa_threaded_mainloop_start(loop) < 0) {
            if (context)
                pa_context_unref(context);
            context = nullptr;
        }
    }
    // Ends the loop's thread: no callback runs after this.
    void stop()
    {
        // This joins the loop's thread, so the caller must not hold the lock here. The flag lets
        // devices() stop early and the destructor call stop() again.
        if (loop && !stopped)
            pa_threaded_mainloop_stop(loop);
        stopped = true;
    }
    bool stopped = false;
    ~Connection()
    {
        // With the thread ended, the context can be taken down without the lock. It has to go
        // before the loop, whose API it uses.
        stop();
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_threaded_mainloop_free(loop);
    }
    // Waits until `done` (asked under the lock) or the deadline; false then.
    bool waitUntil(const std::function<bool()> &done, Clock::time_point deadline, const std::atomic<bool> *stop = nullptr)
    {
        // The condition is tested before the deadline and the stop flag, so one that already holds
        // wins even when time is up. The lock is released before the sleep, since callbacks need
        // it to make progress; callers must not hold it either.
        for (;;) {
            pa_threaded_mainloop_lock(loop);
            const bool now = done();
            pa_threaded_mainloop_unlock(loop);
            if (now)
                return true;
            if (Clock::now() > deadline || (stop && stop->load()))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    bool ready()
    {
        // A failed or ended context also finishes the wait, so a refused connection is reported at
        // once and not after five seconds. The second look at the state then tells success from
        // failure.
        return context && waitUntil(
                              [this] {
                                  const pa_context_state_t s = pa_context_get_state(context);
                                  return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
                              },
                              Clock::now() + kPatience)
               && pa_context_get_state(context) == PA_CONTEXT_READY;
    }
    bool gone()
    {
        return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
    }
};

// What the streams share with the loop's thread, under its lock. Both
// streams take their device's own channels, so that no server mixes them
// (servers mix a mono stream into two channels at different levels): the
// signal goes out on every channel, and the first channel is recorded.
struct Shared {
    // Points at the request's samples without owning them, one value per frame whatever the
    // device's channel count.
    const std::vector<float> *play = nullptr;
    int playChannels = 1, recordChannels = 1;
    size_t next = 0; // the next frame to hand over
    std::vector<float> recorded;
    std::vector<float> block;
    bool drained = false;
    // Gaps the server reported while the sweep played: the playback ran dry
    // or the recording overflowed. Either breaks the recording's timing.
    bool started = false, drainAsked = false;
    int gaps = 0;
};

void OnUnderflow(pa_stream *, void *data)
{
    auto *s = static_cast<Shared *>(data);
    // A stream that is being drained runs empty at its end by design, so an underflow after the
    // drain request is no gap.
    if (s->started && !s->drainAsked)
        ++s->gaps;
}

void OnOverflow(pa_stream *, void *data)
{
    auto *s = static_cast<Shared *>(data);
    if (s->started)
        ++s->gaps;
}

void OnWrite(pa_stream *stream, size_t bytes, void *data)
{
    auto *s = static_cast<Shared *>(data);
    const size_t frameBytes = sizeof(float) * size_t(s->playChannels);
    // The request is cut to whole frames and to what is left of the signal. With two channels a
    // frame is 8 bytes, so 4100 bytes allow 512 frames; once the signal is used up this is 0 and
    // nothing more is written.
    const size_t frames = std::min(bytes / frameBytes, s->play->size() - s->next);
    if (frames == 0)
        return;
    s->block.resize(frames * size_t(s->playChannels));
    for (size_t i = 0; i < frames; ++i)
        std::fill_n(s->block.begin() + std::ptrdiff_t(i * size_t(s->playChannels)), s->playChannels, (*s->play)[s->next + i]);
    // Without a free callback libpulse copies the data, so block can be reused at the next
    // request. next moves on after an accepted write, so a refused part is offered again.
    if (pa_stream_write(stream, s->block.data(), frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE) == 0)
        s->next += frames;
}

void OnRead(pa_stream *stream, size_t, void *data)
{
    auto *s = static_cast<Shared *>(data);
    const void *frames = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &frames, &bytes) == 0) {
        // Zero bytes mean an empty buffer, which must not be dropped. A hole differs: it has a
        // length but a null pointer.
        if (bytes == 0)
            break;
        // Counts frames, not samples: 1920 bytes of stereo are 240 frames, taken from f[0], f[2],
        // f[4] and so on.
        const size_t count = bytes / (sizeof(float) * size_t(s->recordChannels));
        if (frames) {
            const auto *f = static_cast<const float *>(frames);
            for (size_t i = 0; i < count; ++i)
                s->recorded.push_back(f[i * size_t(s->recordChannels)]);
        } else {
            // The zeros keep later samples at their right place in time, as playbackStart and the
            // tail are counted in recorded frames.
            s->recorded.insert(s->recorded.end(), count, 0.0f); // a hole: silence
            if (s->started)
                ++s->gaps;
        }
        pa_stream_drop(stream);
    }
}

// A device's channels, asked by name (empty: the server's default).
struct Channels {
    pa_channel_map map{};
    bool found = false;
    bool answered = false;
};

template <typename Info>
void OnDevice(pa_context *, const Info *info, int eol, void *data)
{
    auto *c = static_cast<Channels *>(data);
    // A nonzero eol closes the answer, positive at the end of the list and negative on an error;
    // info must not be read then. For an unknown device found stays false while answered becomes
    // true, which ends the wait.
    if (eol) {
        c->answered = true;
        return;
    }
    c->map = info->channel_map;
    c->found = true;
}

void OnDrained(pa_stream *, int, void *data) { static_cast<Shared *>(data)->drained = true; }

// A sink or a source listed (Lists: its `devices` and the answers still `pending`).
template <typename Info, typename Lists, std::vector<SoundDevice> SoundDevices::*list>
void Listed(pa_context *, const Info *info, int eol, void *data)
{
    auto *l = static_cast<Lists *>(data);
    // An error closes a listing just as its regular end does, so a failed query still counts down
    // and does not hold up the wait.
    if (eol)
        --l->pending;
    else
        (l->devices->*list).push_back({info->name, info->description ? info->description : info->name});
}

MeasureResult Failure(std::string german, std::string english)
{
    MeasureResult r;
    r.german = std::move(german);
    r.english = std::move(english);
    return r;
}

bool StreamUp(pa_stream *stream) { return pa_stream_get_state(stream) == PA_STREAM_READY; }
// A stream still being created is neither up nor done, so waits go on through that state. One that
// failed or was closed is done.
bool StreamDone(pa_stream *stream) { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); }

} // namespace

PulseAudioMeasuring::PulseAudioMeasuring(std::string program) : m_program(std::move(program)) {}

SoundDevices PulseAudioMeasuring::devices()
{
    SoundDevices found;
    Connection c(m_program);
    if (!c.ready())
        return found;
    struct Lists {
        SoundDevices *devices;
        // One for each query below: sinks, sources and server info. A query added there must raise
        // this number, or the wait would end before its answer.
        int pending = 3;
    } lists{&found};
    pa_threaded_mainloop_lock(c.loop);
    auto server = [](pa_context *, const pa_server_info *info, void *data) {
        auto *l = static_cast<Lists *>(data);
        if (info) {
            l->devices->defaultSink = info->default_sink_name ? info->default_sink_name : "";
            l->devices->defaultSource = info->default_source_name ? info->default_source_name : "";
        }
        --l->pending;
    };
    // Dropping the operation's reference does not cancel the query; its callback still runs later
    // and writes through the pointer to lists.
    for (pa_operation *o : {pa_context_get_sink_info_list(c.context, Listed<pa_sink_info, Lists, &SoundDevices::sinks>, &lists),
                            pa_context_get_source_info_list(c.context, Listed<pa_source_info, Lists, &SoundDevices::sources>, &lists),
                            pa_context_get_server_info(c.context, server, &lists)})
        if (o)
            pa_operation_unref(o);
    pa_threaded_mainloop_unlock(c.loop);
    found.reached = c.waitUntil([&] { return lists.pending == 0 || c.gone(); }, Clock::now() + kPatience);
    c.stop(); // answers that come late must not find the lists gone
    return found;
}

MeasureResult PulseAudioMeasuring::playAndRecord(const MeasureRequest &request, const std::atomic<bool> *stop)
{
    // What the loop's callbacks write to outlives the loop.
    Channels sinkChannels, sourceChannels;
    Shared shared;
    Connection c(m_program);
    if (!c.ready())
        return Failure("Kein Tonserver erreichbar (PulseAudio oder PipeWire)", "no sound server answers (PulseAudio or PipeWire)");
    // The devices must be there (a server may otherwise take another) and
    // say their channels.
    pa_threaded_mainloop_lock(c.loop);
    // The server resolves these special names to its current default devices, so a default goes
    // through the same lookup as a named one.
    const std::string sinkName = request.sink.empty() ? "@DEFAULT_SINK@" : request.sink;
    const std::string sourceName = request.source.empty() ? "@DEFAULT_SOURCE@" : request.source;
    for (pa_operation *o : {pa_context_get_sink_info_by_name(c.context, sinkName.c_str(), OnDevice<pa_sink_info>, &sinkChannels),
                            pa_context_get_source_info_by_name(c.context, sourceName.c_str(), OnDevice<pa_source_info>, &sourceChannels)})
        if (o)
            pa_operation_unref(o);
    pa_threaded_mainloop_unlock(c.loop);
    const bool asked = c.waitUntil([&] { return (sinkChannels.answered && sourceChannels.answered) || c.gone(); },
                                   Clock::now() + kPatience, stop);
    pa_threaded_mainloop_lock(c.loop);
    // Copied under the lock because the loop's thread may still be writing the originals. The
    // streams below use the copies.
    const Channels sinkFound = sinkChannels, sourceFound = sourceChannels;
    pa_threaded_mainloop_unlock(c.loop);
    if (!asked || !sinkFound.found)
        return Failure("Den Ausgang " + (request.sink.empty() ? std::string("(Vorgabe)") : request.sink)
                           + " gibt es nicht; den Ausgang prüfen",
                       "there is no output " + (request.sink.empty() ? std::string("(default)") : request.sink)
                           + "; check the output");
    if (!sourceFound.found)
        return Failure("Den Eingang " + (request.source.empty() ? std::string("(Vorgabe)") : request.source)
                           + " gibt es nicht; den Eingang prüfen",
                       "there is no input " + (request.source.empty() ? std::string("(default)") : request.source)
                           + "; check the input");
    shared.play = &request.play;
    shared.playChannels = sinkFound.map.channels;
    shared.recordChannels = sourceFound.map.channels;
    // Both streams run at the request's rate, so a played frame and a recorded frame last equally
    // long; the server converts where a device runs at another rate.
    const pa_sample_spec playSpec{PA_SAMPLE_FLOAT32LE, uint32_t(request.rate), uint8_t(shared.playChannels)};
    const pa_sample_spec recordSpec{PA_SAMPLE_FLOAT32LE, uint32_t(request.rate), uint8_t(shared.recordChannels)};
    const auto bytesPerSecond = uint32_t(request.rate) * 4;

    // The lock is held until both streams have their callbacks and are connected, so no callback
    // can run on a half-prepared pair.
    pa_threaded_mainloop_lock(c.loop);
    pa_stream *record = pa_stream_new(c.context, "Messung: Aufnahme", &recordSpec, &sourceFound.map);
    pa_stream *play = pa_stream_new(c.context, "Messung: Sweep", &playSpec, &sinkFound.map);
    bool connected = record && play;
    if (connected) {
        pa_stream_set_read_callback(record, OnRead, &shared);
        pa_stream_set_write_callback(play, OnWrite, &shared);
        pa_stream_set_underflow_callback(play, OnUnderflow, &shared);
        pa_stream_set_overflow_callback(record, OnOverflow, &shared);
        // The last field asks for recorded pieces of a fiftieth of a second: at 48000 Hz and two
        // channels, 384000 / 50 = 7680 bytes, or 960 frames in 20 ms. The value -1 leaves a field
        // to the server.
        pa_buffer_attr recordAttr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1),
                                  bytesPerSecond * uint32_t(shared.recordChannels) / 50};
        // The second field is the queue the server aims to keep, a fifth of a second: 384000 / 5 =
        // 76800 bytes, or 9600 frames at 48000 Hz in stereo.
        pa_buffer_attr playAttr{uint32_t(-1), bytesPerSecond * uint32_t(shared.playChannels) / 5, uint32_t(-1),
                                uint32_t(-1), uint32_t(-1)};
        pa_cvolume full;
        pa_cvolume_set(&full, uint8_t(shared.playChannels), PA_VOLUME_NORM); // the level is the signal's own
        // The recording starts at once while the playback opens corked, so the server can fill its
        // queue with the sweep's start without sounding it.
        connected = pa_stream_connect_record(record, request.source.empty() ? nullptr : request.source.c_str(), &recordAttr,
                                             PA_STREAM_ADJUST_LATENCY)
                        == 0
                    && pa_stream_connect_playback(play, request.sink.empty() ? nullptr : request.sink.c_str(), &playAttr,
                                                  PA_STREAM_START_CORKED, &full, nullptr)
                           == 0;
    }
    pa_threaded_mainloop_unlock(c.loop);

    MeasureResult result;
    // Exits after this point go through here while streams exist: callbacks are detached and
    // references dropped before the connection ends. It takes the lock itself and accepts a stream
    // that could not be made.
    auto end = [&](MeasureResult r) {
        pa_threaded_mainloop_lock(c.loop);
        for (pa_stream *s : {record, play})
            if (s) {
                if (pa_stream_get_state(s) == PA_STREAM_READY)
                    pa_stream_disconnect(s);
                pa_stream_set_read_callback(s, nullptr, nullptr);
                pa_stream_set_write_callback(s, nullptr, nullptr);
                pa_stream_set_underflow_callback(s, nullptr, nullptr);
                pa_stream_set_overflow_callback(s, nullptr, nullptr);
                pa_stream_unref(s);
            }
        pa_threaded_mainloop_unlock(c.loop);
        return r;
    };
    auto stopped = [&] { return stop && stop->load(); };
    if (!connected)
        return end(Failure("Der Tonserver nimmt die Messung nicht an", "the sound server does not take the measurement"));

    // Both streams open (an unknown sink or source fails here).
    const bool open = c.waitUntil([&] { return (StreamUp(record) && StreamUp(play)) || StreamDone(record) || StreamDone(play) || c.gone(); },
                                  Clock::now() + kPatience, stop);
    pa_threaded_mainloop_lock(c.loop);
    const bool up = StreamUp(record) && StreamUp(play);
    // Copied before end() disconnects the streams, which could change the context's last error.
    const std::string error = pa_strerror(pa_context_errno(c.context));
    pa_threaded_mainloop_unlock(c.loop);
    // Asked first, because a stop also makes the wait return false and would otherwise be reported
    // as a stream that cannot be opened.
    if (stopped())
        return end(Failure("Abgebrochen", "stopped"));
    if (!open || !up) {
        const bool recordFailed = StreamDone(record);
        return end(recordFailed ? Failure("Die Aufnahme lässt sich nicht öffnen (" + error + "); den Eingang prüfen",
                                          "the recording cannot be opened (" + error + "); check the input")
                                : Failure("Die Wiedergabe lässt sich nicht öffnen (" + error + "); den Ausgang prüfen",
                                          "the playback cannot be opened (" + error + "); check the output"));
    }
    // The recording runs before the sweep starts.
    if (!c.waitUntil([&] { return !shared.recorded.empty() || StreamDone(record); }, Clock::now() + kPatience, stop)
        || StreamDone(record))
        return end(stopped() ? Failure("Abgebrochen", "stopped")
                             : Failure("Der Eingang liefert nichts; den Eingang prüfen", "the input delivers nothing; check the input"));
    pa_threaded_mainloop_lock(c.loop);
    shared.started = true;
    // Marks the index in the recording at which playback is released: with 960 frames recorded so
    // far it is 960. The lock keeps OnRead from adding frames between this count and the uncork
    // request. The sound itself arrives later, by the latency of output and input.
    result.playbackStart = int64_t(shared.recorded.size());
    if (pa_operation *o = pa_stream_cork(play, 0, nullptr, nullptr))
        pa_operation_unref(o);
    pa_threaded_mainloop_unlock(c.loop);

    // Everything handed over and heard, then the tail recorded.
    const auto length = std::chrono::milliseconds(int64_t(request.play.size()) * 1000 / request.rate);
    // Shared by the handover and the drain: 96000 frames at 48000 Hz take 2000 ms, so both must be
    // done within 7 seconds.
    const auto deadline = Clock::now() + length + kPatience;
    // Lets a wait end early when a stream or the connection dies. waitUntil() returns true then,
    // which is why the callers ask broken() once more afterwards.
    auto broken = [&] { return StreamDone(record) || StreamDone(play) || c.gone(); };
    if (!c.waitUntil([&] { return shared.next == request.play.size() || broken(); }, deadline, stop) || broken())
        return end(stopped() ? Failure("Abgebrochen", "stopped")
                             : Failure("Der Tonserver nahm den Sweep nicht ab (ist der Ausgang ausgesetzt?)",
                                       "the sound server did not take the sweep (is the output suspended?)"));
    pa_threaded_mainloop_lock(c.loop);
    // Set under the same lock as the drain request, so OnUnderflow cannot count the sweep's own
    // end as a gap. The drain is needed because handed-over frames may still be queued unheard.
    shared.drainAsked = true;
    if (pa_operation *o = pa_stream_drain(play, OnDrained, &shared))
        pa_operation_unref(o);
    pa_threaded_mainloop_unlock(c.loop);
    if (!c.waitUntil([&] { return shared.drained || broken(); }, deadline, stop) || broken())
        return end(stopped() ? Failure("Abgebrochen", "stopped")
                             : Failure("Der Sweep wurde nicht zu Ende gespielt", "the sweep was not played to its end"));
    pa_threaded_mainloop_lock(c.loop);
    // The tail is counted from the frames present once the drain was answered. With 100000 frames
    // then and a tail of 24000, the recording must reach 124000.
    const size_t heard = shared.recorded.size();
    pa_threaded_mainloop_unlock(c.loop);
    const auto tail = std::chrono::milliseconds(request.tailFrames * 1000 / request.rate);
    if (!c.waitUntil([&] { return int64_t(shared.recorded.size() - heard) >= request.tailFrames || broken(); },
                     Clock::now() + tail + kPatience, stop)
        || broken())
        return end(stopped() ? Failure("Abgebrochen", "stopped")
                             : Failure("Die Aufnahme brach ab", "the recording broke off"));
    pa_threaded_mainloop_lock(c.loop);
    // The recording stream is still running, so the move needs the lock; frames that arrive later
    // go to shared and leave the result alone.
    result.recorded = std::move(shared.recorded);
    const int gaps = shared.gaps;
    pa_threaded_mainloop_unlock(c.loop);
    // Gaps do not cut the run short. They are judged here, and the failure returned carries none
    // of the recorded samples.
    if (gaps > 0)
        return end(Failure("Der Tonserver setzte während der Messung aus; bitte noch einmal messen",
                           "the sound server dropped out during the measurement; please measure again"));
    result.ok = true;
    return end(std::move(result));
}
