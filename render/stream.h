#pragma once
// The block pipeline every sound of quenlo-render goes through: frames
// rendered a block at a time, written and played in order, on workers where
// blocks can be rendered on their own. Memory stays a few blocks whatever the
// length.

#include "render/kit.h"
#include "sound/audiooutput.h"

#include <cstdint>
#include <functional>

namespace renderkit {

// Frames rendered, written and played at a time: about a second.
inline constexpr int32_t kBlockFrames = 1 << 13;

// Renders frames first .. first+count-1 into `block`; with more than one
// worker, called from each at once for different blocks.
using RenderBlock = std::function<void(int worker, int64_t first, int32_t count, char *block)>;
// Turns a first step (`slot`, rendered by a worker) into the frames, on the
// writing thread, in order.
using FinishBlock = std::function<void(int64_t first, int32_t count, const char *slot, char *block)>;

struct StreamPlan {
    int64_t frames = 0;
    int frameBytes = 4;
    int workers = 1;
    RenderBlock render;
    // With `finish`, the workers render `slotFrameBytes` a frame, which
    // `finish` makes the frames of.
    int slotFrameBytes = 0;
    FinishBlock finish;
};

// Renders the plan's frames block by block into `out` (none: not written)
// and `player` (none: not played) in `format`; `done` counts the frames for
// the progress line.
void Stream(const StreamPlan &plan, Destination *out, AudioOutput *player, const PcmFormat &format,
            Progress &progress, int64_t &done, int64_t total);

} // namespace renderkit
