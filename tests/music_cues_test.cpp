/*
 * Plays the module through playModule into a recording sink, then checks which chunks raised the
 * global impulse fall, which cues were cleared and what audio arrived. The fixture first renders a
 * reference of the same file, whose positions, one per chunk, tell where each cue ought to fire. A
 * test resets the shared cue state, fills effectsforpattern, plays to the end and reads fall and
 * the table back. cuelock is held for those accesses and released before playModule starts.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "globals.h"
#include "music/player.h"
#include "support/music_support.h"

namespace {

// Sorted by pattern, then row, since it is compared with a walk of the nested maps and also gives
// the order in which chunks are expected to rise.
const std::vector<Position> DEFAULT_CUES = {{1, 0}, {1, 12}, {1, 20}, {1, 32}, {1, 44},
                                            {5, 0}, {5, 12}, {5, 20}, {5, 32}, {5, 44}};

// The cue table and fall are globals that outlive a test, so they are reset on both sides of each
// one. A reference that fails to load keeps the test body from running.
class MusicCues : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetCues();
        reference = renderReference(readFile(songPath()));
        ASSERT_TRUE(reference.loaded);
    }
    void TearDown() override { resetCues(); }

    Reference reference;
};

TEST_F(MusicCues, DefaultTableMarksTenPositions)
{
    std::lock_guard<std::mutex> hold(cuelock);
    fillDefaultCues();
    std::vector<Position> marked;
    for (const auto& pattern : effectsforpattern)
        for (const auto& row : pattern.second) {
            EXPECT_EQ(row.second, 1) << pattern.first << ":" << row.first;
            marked.push_back({pattern.first, row.first});
        }
    EXPECT_EQ(marked, DEFAULT_CUES);
}

struct Mark {
    int pattern;
    int row;
    int flag;
};

// marks are written after the default table, so they would override it. fires has to be in playing
// order, because the chunks derived from it are compared as a list.
struct CueCase {
    const char* name;
    bool defaultTable;
    std::vector<Mark> marks;
    std::vector<Position> fires; // each fires once, in the first chunk at it
};

// Plays the real module into a recording sink and checks in which chunk fall
// rose, against the positions an independent render reports.
TEST_F(MusicCues, FireOnceInTheFirstChunkAtAMarkedPosition)
{
    const CueCase cases[] = {
        {"default table", true, {}, DEFAULT_CUES},
        {"flag 2 raises by one", false, {{1, 0, 2}}, {{1, 0}}},
        {"negative flag raises by one", false, {{5, 44, -7}}, {{5, 44}}},
        {"zero flag", false, {{1, 0, 0}, {5, 12, 0}}, {}},
        {"patterns never reached", false, {{6, 0, 1}, {7, 12, 1}, {-1, 0, 1}, {1, 64, 1}}, {}},
        {"first and last rows", false, {{0, 0, 1}, {5, 63, 1}}, {{0, 0}, {5, 63}}},
    };
    for (const CueCase& c : cases) {
        resetCues();
        {
            std::lock_guard<std::mutex> hold(cuelock);
            if (c.defaultTable)
                fillDefaultCues();
            for (const Mark& m : c.marks)
                effectsforpattern[m.pattern][m.row] = m.flag;
        }
        Recording recording;
        AudioSink sink = recordingSink(&recording);
        playModule(songPath().c_str(), &sink);

        float finalFall;
        {
            std::lock_guard<std::mutex> hold(cuelock);
            finalFall = fall;
        }
        std::vector<float> after = fallAfterEachChunk(recording, finalFall);
        // Equal lengths let one index mean the same chunk in both lists, which the rise check
        // below depends on.
        ASSERT_EQ(after.size(), reference.positions.size()) << c.name;

        std::vector<int> expectedChunks;
        for (Position p : c.fires) {
            int chunk = firstChunkAt(reference, p);
            ASSERT_GE(chunk, 0) << c.name << ": the module never reports " << p.pattern << ":" << p.row;
            expectedChunks.push_back(chunk);
        }
        // A chunk counts as rising when fall differs from its value one chunk earlier: 0, 1, 1, 2
        // gives chunks 1 and 3. Two cues landing in one chunk would show as a step of 2 and fail.
        // No fade step runs here, so the values stay whole and compare exactly.
        std::vector<int> risingChunks;
        float before = 0;
        for (size_t chunk = 0; chunk < after.size(); chunk++) {
            if (after[chunk] != before) {
                EXPECT_EQ(after[chunk] - before, 1.0f) << c.name << " chunk " << chunk;
                risingChunks.push_back((int)chunk);
            }
            before = after[chunk];
        }
        EXPECT_EQ(risingChunks, expectedChunks) << c.name;
        EXPECT_EQ(finalFall, (float)c.fires.size()) << c.name;

        std::lock_guard<std::mutex> hold(cuelock);
        for (Position p : c.fires)
            EXPECT_EQ(effectsforpattern[p.pattern][p.row], 0) << c.name << ": fired cue not cleared";
        for (const Mark& m : c.marks)
            if (firstChunkAt(reference, {m.pattern, m.row}) < 0) {
                EXPECT_EQ(effectsforpattern[m.pattern][m.row], m.flag) << c.name << ": unreached cue touched";
            }
    }
}

// The whole module reaches the sink, sample for sample as the reference
// (up to libopenmpt's dither, which differs from run to run).
TEST_F(MusicCues, SinkGetsTheWholeModule)
{
    Recording recording;
    recording.keepSamples = 1;
    AudioSink sink = recordingSink(&recording);
    playModule(songPath().c_str(), &sink);
    EXPECT_EQ(recording.opens, 1);
    EXPECT_EQ(recording.closes, 1);
    EXPECT_EQ(recording.writesAfterClose, 0);
    ASSERT_EQ(recording.interleaved.size(), reference.interleaved.size());
    EXPECT_LE(maxDifference(recording.interleaved, reference.interleaved), DITHER_TOLERANCE);
    // Every chunk but the last is full.
    EXPECT_EQ(recording.fallBeforeWrite.size(), (recording.frames + BUFFERSIZE - 1) / BUFFERSIZE);
}

TEST_F(MusicCues, RefusingSinkEndsThePlayer)
{
    // frameCap is the total the sink accepts; (size_t)-1 leaves it unlimited. A sink whose open
    // failed must not be closed, hence 0 closes in the first row.
    const struct {
        const char* name;
        int refuseOpen;
        size_t frameCap;
        int closes;
        size_t frames;
    } cases[] = {
        {"open fails", 1, (size_t)-1, 0, 0},
        {"writes fail from the first", 0, 0, 1, 0},
        {"writes fail after five chunks", 0, 5 * BUFFERSIZE, 1, 5 * BUFFERSIZE},
    };
    for (const auto& c : cases) {
        resetCues();
        {
            std::lock_guard<std::mutex> hold(cuelock);
            // The default table starts at pattern 1, so this extra cue is the one a run cut after
            // five chunks can reach. fillDefaultCues has to leave it in place.
            effectsforpattern[0][0] = 1;
            fillDefaultCues();
        }
        Recording recording;
        recording.refuseOpen = c.refuseOpen;
        recording.frameCap = c.frameCap;
        AudioSink sink = recordingSink(&recording);
        playModule(songPath().c_str(), &sink);
        EXPECT_EQ(recording.closes, c.closes) << c.name;
        EXPECT_EQ(recording.frames, c.frames) << c.name;
        std::lock_guard<std::mutex> hold(cuelock);
        // Only the cue at the very start can have fired before the refusal.
        EXPECT_EQ(fall, c.frames > 0 ? 1.0f : 0.0f) << c.name;
    }
}

} // namespace
