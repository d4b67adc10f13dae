// The soundtrack of a capture, rendered in lockstep with the pictures: the
// module in the player's chunks with the player's cue step after each one,
// so cues land where a device without latency would put them.
#pragma once

#include <libopenmpt/libopenmpt.h>

#include <cstddef>
#include <cstdint>

#include "music/player.h"

// Where kept samples go (the WAV file, the video encoder). Returns 1, or 0 to
// stop the capture.
struct SampleSink {
    void* ctx;
    int (*write)(void* ctx, const int16_t* interleaved, size_t frames);
};

struct Soundtrack {
    openmpt_module* mod; // null: endless silence that raises no cue
    SampleSink sink;
    int64_t keepFrom; // samples before this one are rendered but not kept
    int64_t kept;     // samples kept so far, from keepFrom on
    int ended;        // the module has no more to give

    // One chunk rendered ahead: its samples, its end, and the module's
    // position right after it, as the player reads it.
    int pending;
    size_t count;
    int64_t end; // samples rendered up to the end of the pending chunk
    int pattern;
    int row;
    int16_t left[BUFFERSIZE];
    int16_t right[BUFFERSIZE];
    int16_t interleaved[BUFFERSIZE * 2];
};

// Takes ownership of mod (may be null). 16-bit dithering is switched off: it
// draws on a generator seeded afresh per module, and a capture must give the
// same bytes every time.
void soundtrackInit(Soundtrack* track, openmpt_module* mod, int64_t keepFrom, SampleSink sink);

// Processes every chunk that ends at or before the time of frame n at fps:
// the cue step, then the kept part goes to the sink. Returns 0 when the sink
// failed.
int soundtrackBefore(Soundtrack* track, int64_t frame, int fps);

// Keeps samples until keepEnd (exclusive) is reached or the module ends,
// cutting the last chunk short. Returns 0 when the sink failed.
int soundtrackFinish(Soundtrack* track, int64_t keepEnd);

void soundtrackFree(Soundtrack* track);
