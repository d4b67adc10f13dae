#include "capture/soundtrack.h"

#include <cstring>

void soundtrackInit(Soundtrack* track, openmpt_module* mod, int64_t keepFrom, SampleSink sink)
{
    track->mod = mod;
    track->sink = sink;
    track->keepFrom = keepFrom;
    track->kept = 0;
    track->ended = 0;
    track->pending = 0;
    track->count = 0;
    track->end = 0;
    if (mod)
        openmpt_module_ctl_set_integer(mod, "dither", 0);
}

// Renders the next chunk unless one is pending. Returns 0 at the end.
static int renderAhead(Soundtrack* track)
{
    if (track->pending)
        return 1;
    if (track->ended)
        return 0;
    if (!track->mod) {
        memset(track->left, 0, sizeof track->left);
        memset(track->right, 0, sizeof track->right);
        track->count = BUFFERSIZE;
    } else {
        track->count = openmpt_module_read_stereo(track->mod, SAMPLERATE, BUFFERSIZE, track->left, track->right);
        if (track->count == 0) {
            track->ended = 1;
            return 0;
        }
        track->pattern = openmpt_module_get_current_pattern(track->mod);
        track->row = openmpt_module_get_current_row(track->mod);
    }
    track->end += (int64_t)track->count;
    track->pending = 1;
    return 1;
}

// The pending chunk's samples in [keepFrom, keepEnd) go to the sink.
static int keep(Soundtrack* track, int64_t keepEnd)
{
    int64_t begin = track->end - (int64_t)track->count;
    int64_t from = begin > track->keepFrom ? begin : track->keepFrom;
    int64_t to = track->end < keepEnd ? track->end : keepEnd;
    if (from >= to)
        return 1;
    size_t frames = (size_t)(to - from);
    size_t offset = (size_t)(from - begin);
    for (size_t i = 0; i < frames; i++) {
        track->interleaved[2 * i] = track->left[offset + i];
        track->interleaved[2 * i + 1] = track->right[offset + i];
    }
    track->kept += (int64_t)frames;
    return track->sink.write(track->sink.ctx, track->interleaved, frames);
}

int soundtrackBefore(Soundtrack* track, int64_t frame, int fps)
{
    // A chunk ending at sample e ends at or before frame n's time when
    // e / SAMPLERATE <= n / fps; kept in integers so it is exact.
    while (renderAhead(track) && track->end * fps <= frame * SAMPLERATE) {
        if (track->mod)
            cueAt(track->pattern, track->row);
        track->pending = 0;
        if (!keep(track, INT64_MAX))
            return 0;
    }
    return 1;
}

int soundtrackFinish(Soundtrack* track, int64_t keepEnd)
{
    while (track->keepFrom + track->kept < keepEnd && renderAhead(track)) {
        track->pending = 0;
        if (!keep(track, keepEnd))
            return 0;
    }
    return 1;
}

void soundtrackFree(Soundtrack* track)
{
    if (track->mod)
        openmpt_module_destroy(track->mod);
    track->mod = nullptr;
}
