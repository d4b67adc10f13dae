/*
 * Renders the module chunk by chunk and moves two positions over the result: how far the sink has
 * been fed (keepFrom + kept) and how far cue steps have been raised (cuedTo). soundtrackKeepTo
 * advances the first alone, while soundtrackBefore advances the second and feeds the sink at least
 * as far. A chunk waits in the deque until both positions have passed it. soundtrackInit must come
 * before the other calls, and soundtrackFree releases whatever module is left.
 */
#include "capture/soundtrack.h"

#include <cstring>

void soundtrackInit(Soundtrack* track, openmpt_module* mod, int64_t keepFrom, SampleSink sink)
{
    track->mod = mod;
    track->sink = sink;
    track->keepFrom = keepFrom;
    track->kept = 0;
    track->rendered = 0;
    track->cuedTo = 0;
    track->chunks.clear();
    if (mod)
        openmpt_module_ctl_set_integer(mod, "dither", 0);
}

// Renders the next chunk: the module's, or silence once it has none left.
static void renderChunk(Soundtrack* track)
{
    track->chunks.emplace_back();
    SoundChunk& chunk = track->chunks.back();
    chunk.cued = false;
    chunk.count = 0;
    if (track->mod) {
        chunk.count = openmpt_module_read_stereo(track->mod, SAMPLERATE, BUFFERSIZE, chunk.left, chunk.right);
        if (chunk.count == 0) {
            // Reading no samples is taken as the end of the module. The null pointer then makes
            // each later chunk silent and keeps soundtrackFree from destroying it again.
            openmpt_module_destroy(track->mod);
            track->mod = nullptr;
        } else {
            chunk.cued = true;
            chunk.pattern = openmpt_module_get_current_pattern(track->mod);
            chunk.row = openmpt_module_get_current_row(track->mod);
        }
    }
    if (chunk.count == 0) {
        memset(chunk.left, 0, sizeof chunk.left);
        memset(chunk.right, 0, sizeof chunk.right);
        // Silence counts as a full chunk, so rendered keeps growing and the loops that wait for a
        // given sample still end.
        chunk.count = BUFFERSIZE;
    }
    track->rendered += (int64_t)chunk.count;
    chunk.end = track->rendered;
}

// Chunks past their cue step and wholly kept (or before keepFrom) go.
static void dropDone(Soundtrack* track)
{
    while (!track->chunks.empty()) {
        const SoundChunk& front = track->chunks.front();
        if (front.end > track->cuedTo || front.end > track->keepFrom + track->kept)
            return;
        track->chunks.pop_front();
    }
}

int soundtrackKeepTo(Soundtrack* track, int64_t keepEnd)
{
    for (size_t i = 0;; i++) {
        int64_t from = track->keepFrom + track->kept;
        if (from >= keepEnd)
            break;
        if (i == track->chunks.size())
            renderChunk(track);
        const SoundChunk& chunk = track->chunks[i];
        int64_t begin = chunk.end - (int64_t)chunk.count;
        int64_t to = chunk.end < keepEnd ? chunk.end : keepEnd;
        // Passes over chunks that lie wholly before the next sample to keep, whether already kept
        // or before keepFrom.
        if (from < begin || from >= to)
            continue;
        // For a chunk holding samples 1000 to 1999, with from at 1500 and keepEnd at 1800, this
        // copies 300 samples starting at offset 500.
        size_t frames = (size_t)(to - from);
        size_t offset = (size_t)(from - begin);
        for (size_t k = 0; k < frames; k++) {
            track->interleaved[2 * k] = chunk.left[offset + k];
            track->interleaved[2 * k + 1] = chunk.right[offset + k];
        }
        track->kept += (int64_t)frames;
        if (!track->sink.write(track->sink.ctx, track->interleaved, frames))
            return 0;
    }
    // Chunks are dropped only after the loop, since removing one from the front would shift what
    // index i refers to.
    dropDone(track);
    return 1;
}

// The oldest chunk that has not had its cue step, rendered if need be.
static const SoundChunk& nextToCue(Soundtrack* track)
{
    for (const SoundChunk& chunk : track->chunks)
        if (chunk.end > track->cuedTo)
            return chunk;
    renderChunk(track);
    return track->chunks.back();
}

int soundtrackBefore(Soundtrack* track, int64_t frame, int fps)
{
    // A chunk ending at sample e ends at or before frame n's time when
    // e / SAMPLERATE <= n / fps; kept in integers so it is exact.
    for (;;) {
        const SoundChunk& chunk = nextToCue(track);
        // Equality passes: at 50 fps a chunk ending exactly at sample SAMPLERATE gets its cue step
        // before frame 50. A chunk that ends later stays queued for a later frame.
        if (chunk.end * fps > frame * SAMPLERATE)
            return 1;
        if (chunk.cued)
            cueAt(chunk.pattern, chunk.row);
        // Set before the call below, whose dropDone may then release this chunk; chunk must not be
        // used after that call.
        track->cuedTo = chunk.end;
        if (!soundtrackKeepTo(track, chunk.end))
            return 0;
    }
}

void soundtrackFree(Soundtrack* track)
{
    if (track->mod)
        openmpt_module_destroy(track->mod);
    track->mod = nullptr;
    track->chunks.clear();
}
