// The song started again from its beginning while it plays or after it has
// ended, as the live player's looping list asks for: what follows the
// restart is the song's first pass again, cues included.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "globals.h"
#include "music/player.h"
#include "support/music_support.h"

namespace {

// Records like recordingSink and asks for a restart once `restartAt` frames
// were written.
struct RestartingSink {
    Recording recording;
    AudioSink inner;
    size_t restartAt;
};

int restartingOpen(void* ctx)
{
    RestartingSink* s = (RestartingSink*)ctx;
    return s->inner.open(s->inner.ctx);
}

int restartingWrite(void* ctx, const int16_t* const* buffers, size_t count)
{
    RestartingSink* s = (RestartingSink*)ctx;
    const size_t before = s->recording.frames;
    if (!s->inner.write(s->inner.ctx, buffers, count))
        return 0;
    if (before < s->restartAt && s->recording.frames >= s->restartAt)
        restartMusic();
    return 1;
}

void restartingClose(void* ctx)
{
    RestartingSink* s = (RestartingSink*)ctx;
    s->inner.close(s->inner.ctx);
}

// The default cue table, as start-up fills it.
std::map<int, std::map<int, int>> defaultCues(void)
{
    resetCues();
    std::lock_guard<std::mutex> hold(cuelock);
    fillDefaultCues();
    return effectsforpattern;
}

// How many of the cues the song reaches within its first `chunks` chunks.
int cuesWithin(const std::map<int, std::map<int, int>>& cues, const Reference& reference, int chunks)
{
    std::set<std::pair<int, int>> fired;
    for (int i = 0; i < chunks && i < (int)reference.positions.size(); i++) {
        const Position p = reference.positions[i];
        auto rows = cues.find(p.pattern);
        if (rows != cues.end() && rows->second.count(p.row))
            fired.insert({p.pattern, p.row});
    }
    return (int)fired.size();
}

struct RestartCase {
    const char* when;
    bool holdsAtEnd;
    int restartChunk; // chunks written before the restart; -1: after the song's end
    int silentChunks; // then: chunks of silence between the song's end and the restart
};

TEST(MusicRestart, SongStartsAgainFromItsBeginningWithItsCues)
{
    const Reference reference = renderReference(readFile(songPath()));
    ASSERT_TRUE(reference.loaded);
    const size_t songFrames = reference.interleaved.size() / 2;
    const int songChunks = (int)reference.positions.size();
    const std::map<int, std::map<int, int>> cues = defaultCues();
    const int allCues = cuesWithin(cues, reference, songChunks);
    ASSERT_GT(allCues, 0);
    const RestartCase cases[] = {
        {"mid-song", false, 10, 0},
        {"after the end, held in silence", true, -1, 5},
    };
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.when);
        defaultCues();
        musicHoldsAtEnd = c.holdsAtEnd;
        RestartingSink sink;
        sink.inner = recordingSink(&sink.recording);
        sink.recording.keepSamples = 1;
        const size_t restartAt = c.restartChunk >= 0 ? (size_t)c.restartChunk * BUFFERSIZE
                                                     : songFrames + (size_t)c.silentChunks * BUFFERSIZE;
        sink.restartAt = restartAt;
        // A song that holds at its end never ends by itself: the sink ends it
        // after the second pass.
        sink.recording.frameCap = restartAt + songFrames;
        const AudioSink outer = {&sink, restartingOpen, restartingWrite, restartingClose};
        playModule(songPath().c_str(), &outer);
        musicHoldsAtEnd = false;

        const Recording& r = sink.recording;
        ASSERT_EQ(r.frames, restartAt + songFrames);
        for (size_t i = 2 * songFrames; i < 2 * restartAt; i++)
            ASSERT_EQ(r.interleaved[i], 0) << "sample " << i << " between the song's end and the restart";
        const std::vector<int16_t> again(r.interleaved.begin() + 2 * restartAt, r.interleaved.end());
        EXPECT_LE(maxDifference(again, reference.interleaved), DITHER_TOLERANCE);
        const int firstPassChunks = c.restartChunk >= 0 ? c.restartChunk : songChunks;
        std::lock_guard<std::mutex> hold(cuelock);
        EXPECT_EQ(fall, (float)(cuesWithin(cues, reference, firstPassChunks) + allCues));
    }
    resetCues();
}

} // namespace
