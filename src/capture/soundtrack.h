// The soundtrack of a capture, rendered in lockstep with the pictures: the
// module in the player's chunks with the player's cue step after each one,
// so cues land where a device without latency would put them.
#pragma once

#include <libopenmpt/libopenmpt.h>

#include <cstddef>
#include <cstdint>

#include "music/player.h"

#include <deque>

// Where kept samples go (the WAV file, the video encoder). Returns 1, or 0 to
// stop the capture.
struct SampleSink {
    void* ctx;
    int (*write)(void* ctx, const int16_t* interleaved, size_t frames);
};

// One chunk as the player renders it, with the module's position right
// after it, as the player reads it for its cue step.
struct SoundChunk {
    int64_t end; // samples rendered up to the end of this chunk
    size_t count;
    bool cued; // raises the position's cue (false for silence)
    int pattern;
    int row;
    int16_t left[BUFFERSIZE];
    int16_t right[BUFFERSIZE];
};

struct Soundtrack {
    openmpt_module* mod; // null: silence that raises no cue, as after the module's end
    SampleSink sink;
    int64_t keepFrom; // samples before this one are rendered but not kept
    int64_t kept;     // samples kept so far, from keepFrom on
    int64_t rendered; // samples rendered so far
    int64_t cuedTo;   // the chunks ending at or before this sample had their cue step
    // Rendered chunks not yet both past their cue step and kept, oldest
    // first: sound can be kept ahead of the cues.
    std::deque<SoundChunk> chunks;
    int16_t interleaved[BUFFERSIZE * 2];
};

// Takes ownership of mod (may be null). 16-bit dithering is switched off: it
// draws on a generator seeded afresh per module, and a capture must give the
// same bytes every time.
void soundtrackInit(Soundtrack* track, openmpt_module* mod, int64_t keepFrom, SampleSink sink);

// The cue step of every chunk that ends at or before the time of frame n at
// fps, each chunk's kept part going to the sink by then at the latest.
// Returns 0 when the sink failed.
int soundtrackBefore(Soundtrack* track, int64_t frame, int fps);

// Keeps every sample before keepEnd (exclusive), rendering ahead of the cue
// steps where needed, so an encoder has the sound of a picture before the
// picture. After the module's end the sound is silence. Returns 0 when the
// sink failed.
int soundtrackKeepTo(Soundtrack* track, int64_t keepEnd);

void soundtrackFree(Soundtrack* track);
