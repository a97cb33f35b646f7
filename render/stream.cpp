/*
 * Renders the frames of a StreamPlan block by block and passes them, in order, to the destination,
 * the player or both. Short jobs run wholly on the calling thread. Longer ones use worker threads
 * that fill a ring of block buffers, while the calling thread takes the blocks out, applies the
 * plan's optional second step and does the writing and playing. An exception from either side
 * stops the workers, which are joined before it reaches the caller.
 */
#include "render/stream.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace renderkit {

namespace {
// Threads pay off from this many blocks on (about 20 s at 48 kHz): starting
// them and handing blocks over costs more than a shorter job takes.
constexpr int64_t kThreadsFrom = 128;
} // namespace

void Stream(const StreamPlan &plan, Destination *out, AudioOutput *player, const PcmFormat &format,
            Progress &progress, int64_t &done, int64_t total)
{
    const int64_t frames = plan.frames;
    const int64_t blocks = (frames + kBlockFrames - 1) / kBlockFrames;
    auto countOf = [&](int64_t b) { return int32_t(std::min<int64_t>(kBlockFrames, frames - b * kBlockFrames)); };
    // Called on the calling thread only, so none of this needs the lock. Either target may be
    // null.
    auto consume = [&](int64_t b, const char *block) {
        const int32_t count = countOf(b);
        if (out)
            out->write(block, int64_t(count) * plan.frameBytes);
        if (player)
            player->playPcm(format, block, count);
        done += count;
        progress.at(done, total);
    };
    const bool twoSteps = bool(plan.finish);
    const size_t blockBytes = size_t(kBlockFrames) * size_t(twoSteps ? plan.slotFrameBytes : plan.frameBytes);
    std::vector<char> samples(twoSteps ? size_t(kBlockFrames) * size_t(plan.frameBytes) : 0);
    auto take = [&](int64_t b, const char *slot) {
        if (twoSteps) {
            plan.finish(b * kBlockFrames, countOf(b), slot, samples.data());
            consume(b, samples.data());
        } else {
            consume(b, slot);
        }
    };
    // A count of 0 together with `finish` would otherwise give a ring without slots and a modulo
    // by zero.
    const int workers = std::max(plan.workers, 1);
    // Below 128 blocks everything runs here as worker 0, whatever the plan asks for. From there on
    // a two-step plan uses the ring even with one worker, so that rendering and finishing overlap.
    if ((workers <= 1 && !twoSteps) || blocks < kThreadsFrom) {
        std::vector<char> block(blockBytes);
        for (int64_t b = 0; b < blocks; ++b) {
            plan.render(0, b * kBlockFrames, countOf(b), block.data());
            take(b, block.data());
        }
        return;
    }
    // Slot b % ringSize holds block b once `ready[slot] == b`; a worker waits
    // until the writer has taken the block that held its slot before.
    const int ringSize = 2 * workers;
    std::vector<std::vector<char>> ring(static_cast<size_t>(ringSize), std::vector<char>(blockBytes));
    std::vector<int64_t> ready(size_t(ringSize), -1);
    int64_t written = 0; // blocks taken by the writer
    bool stop = false;
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            for (int64_t b = w; b < blocks; b += workers) {
                const size_t slot = size_t(b % ringSize);
                {
                    std::unique_lock lock(mutex);
                    // With 3 workers there are 6 slots: block 6 needs the slot of block 0 and
                    // waits until `written` is 1.
                    changed.wait(lock, [&] { return stop || b - written < ringSize; });
                    if (stop)
                        return;
                }
                try {
                    // Different workers call this at the same time, so plan.render must keep any
                    // changing state apart by worker number.
                    plan.render(w, b * kBlockFrames, countOf(b), ring[slot].data());
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!failure)
                        failure = std::current_exception();
                    stop = true;
                    changed.notify_all();
                    return;
                }
                std::lock_guard lock(mutex);
                ready[slot] = b;
                changed.notify_all();
            }
        });
    auto joinWorkers = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
            changed.notify_all();
        }
        for (std::thread &t : threads)
            t.join();
    };
    try {
        for (int64_t b = 0; b < blocks; ++b) {
            const size_t slot = size_t(b % ringSize);
            {
                std::unique_lock lock(mutex);
                // Waits for this very block, even if later ones are ready, which keeps the output
                // in order.
                changed.wait(lock, [&] { return failure || ready[slot] == b; });
                if (failure)
                    std::rethrow_exception(failure);
            }
            take(b, ring[slot].data());
            std::lock_guard lock(mutex);
            // Raised only after the block is used up, since this frees its slot for overwriting.
            ++written;
            changed.notify_all();
        }
    } catch (...) {
        joinWorkers();
        throw;
    }
    joinWorkers();
}

} // namespace renderkit
