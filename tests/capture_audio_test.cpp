/*
 * Checks the sound side of the capture: which samples are kept, when the player's cues fire, and
 * what the WAV writer leaves on disk. A Soundtrack is set up with a song and a sink, stepped by
 * soundtrackBefore with rising frame numbers, extended by soundtrackKeepTo and then freed; collect
 * gathers its output for comparison with a separate undithered rendering. Cues are seen through
 * global state guarded by cuelock, which the fixture resets around each test. The WAV tests write
 * with wavOpen, wavWrite and wavClose, then read the file back, also while the file size is
 * limited.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "capture/plan.h"
#include "capture/soundtrack.h"
#include "capture/wav.h"
#include "globals.h"
#include "music/player.h"
#include "support/capture_support.h"
#include "support/music_support.h"

namespace {

// The sink the soundtrack tests pass in: ctx is the vector to append to. A frame is one left and
// one right sample, hence twice as many values as frames. It returns 1 every time, so a failing
// sink is not exercised here.
int collect(void* ctx, const int16_t* interleaved, size_t frames)
{
    std::vector<int16_t>* kept = (std::vector<int16_t>*)ctx;
    kept->insert(kept->end(), interleaved, interleaved + frames * 2);
    return 1;
}

// Renders the song anew for each test. The cue state is global, so it is reset before the test and
// again after it, to keep a planted cue from reaching the next one.
class CaptureSoundtrack : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetCues();
        reference = renderReference(readFile(songPath()));
        ASSERT_TRUE(reference.loaded);
        undithered = renderUndithered(songPath());
        ASSERT_FALSE(undithered.empty());
    }
    void TearDown() override { resetCues(); }

    // Takes cuelock itself, so it must not be called while the caller holds that lock; the tests
    // close their locking block first.
    float currentFall()
    {
        std::lock_guard<std::mutex> hold(cuelock);
        return fall;
    }

    Reference reference;
    std::vector<int16_t> undithered;
};

// Before frame n only the chunks that have fully sounded by n / fps are
// processed: the largest multiple of 2000 samples not past n * 48000 / fps.
TEST_F(CaptureSoundtrack, ChunksArriveWhenTheyHaveEnded)
{
    for (int fps : {60, 24, 7, 1}) {
        std::vector<int16_t> kept;
        Soundtrack track;
        soundtrackInit(&track, openSong(songPath().c_str()), 0, SampleSink{&kept, collect});
        for (int64_t frame = 0; frame <= 10 * fps; frame++) {
            ASSERT_EQ(soundtrackBefore(&track, frame, fps), 1);
            // The order of the integer divisions matters: first down to a sample, then down to a
            // whole chunk. At 7 fps frame 1 begins at sample 6857, so 6000 samples have been
            // processed; at 60 fps frame 2 begins at 1600 and none have.
            int64_t expected = frame * 48000 / fps / 2000 * 2000;
            ASSERT_EQ((int64_t)kept.size() / 2, expected) << "frame " << frame << " at " << fps << " fps";
        }
        soundtrackFree(&track);
    }
}

// The player's cue step runs once per chunk, at the first frame that chunk
// has ended by; never earlier, even when the sound was kept seconds ahead
// for an encoder.
TEST_F(CaptureSoundtrack, CuesFireAtTheFirstFrameAfterTheirChunk)
{
    const Position cues[] = {{1, 0}, {1, 12}, {5, 44}};
    const int fps = 30;
    for (int64_t keptAhead : {0, 3 * 48000}) {
        for (Position cue : cues) {
            resetCues();
            {
                std::lock_guard<std::mutex> hold(cuelock);
                effectsforpattern[cue.pattern][cue.row] = 1;
            }
            int chunk = firstChunkAt(reference, cue);
            ASSERT_GE(chunk, 0);
            int64_t chunkEnd = (int64_t)(chunk + 1) * 2000;
            // Rounds up to the first frame that starts at or after the chunk's end. Chunk 0 ends
            // at sample 2000, which is frame 1.25 at 30 fps, so frame 2; chunk 23 ends at 48000,
            // exactly frame 30.
            int64_t firstFrame = (chunkEnd * fps + 47999) / 48000;

            std::vector<int16_t> kept;
            Soundtrack track;
            soundtrackInit(&track, openSong(songPath().c_str()), 0, SampleSink{&kept, collect});
            // Hands over the sound past the cue before any frame is stepped. The cue must still
            // wait for soundtrackBefore, or an encoder that buffers ahead would make the picture
            // react early.
            ASSERT_EQ(soundtrackKeepTo(&track, chunkEnd + keptAhead), 1);
            ASSERT_EQ(soundtrackBefore(&track, firstFrame - 1, fps), 1);
            EXPECT_EQ(currentFall(), 0) << cue.pattern << ":" << cue.row << " kept ahead " << keptAhead;
            ASSERT_EQ(soundtrackBefore(&track, firstFrame, fps), 1);
            EXPECT_EQ(currentFall(), 1) << cue.pattern << ":" << cue.row << " kept ahead " << keptAhead;
            soundtrackFree(&track);
            // Compares only as many samples as were kept, from the module's start, to show that
            // keeping ahead did not change the sound.
            EXPECT_TRUE(std::equal(kept.begin(), kept.end(), undithered.begin()));
        }
    }
}

// keepFrom and keepEnd count audio frames at 48000 a second, with keepEnd itself not kept.
// lastFrame is a video frame number, the last one stepped before the rest is asked for.
struct KeepCase {
    const char* name;
    int64_t keepFrom;
    int64_t keepEnd; // past the module's end: silence after it
    int64_t lastFrame;
    int fps;
};

// What is kept is the module's own sound, sample for sample, from keepFrom up
// to keepEnd, and silence after the module's end: a video's sound must run
// as long as its pictures.
TEST_F(CaptureSoundtrack, KeepsExactlyTheRangeOfTheModule)
{
    const int64_t moduleFrames = (int64_t)undithered.size() / 2;
    // In the first case frame 20 at 10 fps reaches sample 96000, and soundtrackKeepTo must supply
    // the remaining 4800. In the second, 12345 and 60001 both fall inside a chunk of 2000. In the
    // last, frame 0 has processed nothing, so all 4000 come from soundtrackKeepTo.
    const KeepCase cases[] = {
        {"from the start", 0, 100800, 20, 10},
        {"cut mid-chunk at both ends", 12345, 60001, 12, 10},
        {"running past the module", 2000000, moduleFrames + 50000, 42, 1},
        {"nothing run before", 0, 4000, 0, 60},
    };
    for (const KeepCase& c : cases) {
        std::vector<int16_t> kept;
        Soundtrack track;
        soundtrackInit(&track, openSong(songPath().c_str()), c.keepFrom, SampleSink{&kept, collect});
        for (int64_t frame = 0; frame <= c.lastFrame; frame++)
            ASSERT_EQ(soundtrackBefore(&track, frame, c.fps), 1) << c.name;
        ASSERT_EQ(soundtrackKeepTo(&track, c.keepEnd), 1) << c.name;
        soundtrackFree(&track);

        int64_t end = std::min(c.keepEnd, moduleFrames);
        ASSERT_EQ((int64_t)kept.size() / 2, c.keepEnd - c.keepFrom) << c.name;
        // Indices are doubled because the samples are stereo pairs. The copy stops at the module's
        // end, and the resize below fills up with zeros: the case running 50000 frames past the
        // end expects 100000 zero values there.
        std::vector<int16_t> expected(undithered.begin() + c.keepFrom * 2, undithered.begin() + end * 2);
        expected.resize((size_t)(c.keepEnd - c.keepFrom) * 2, 0);
        EXPECT_TRUE(kept == expected) << c.name;
    }
}

TEST_F(CaptureSoundtrack, WithoutAModuleSilenceRunsOnAndNoCueFires)
{
    {
        std::lock_guard<std::mutex> hold(cuelock);
        // Cues are filled in so that a cue step run by mistake would have something to fire.
        fillDefaultCues();
    }
    std::vector<int16_t> kept;
    Soundtrack track;
    soundtrackInit(&track, nullptr, 1000, SampleSink{&kept, collect});
    for (int64_t frame = 0; frame <= 60 * 60; frame++)
        ASSERT_EQ(soundtrackBefore(&track, frame, 60), 1);
    // The 3600 frames before this reach 60 seconds; this asks for one second and 7 samples more,
    // which is not a whole number of chunks.
    ASSERT_EQ(soundtrackKeepTo(&track, 48000 * 61 + 7), 1);
    EXPECT_EQ(kept.size(), (size_t)(48000 * 61 + 7 - 1000) * 2);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 0), (long)kept.size());
    EXPECT_EQ(currentFall(), 0);
}

// ---------------------------------------------------------------------------
// WAV file
// ---------------------------------------------------------------------------
TEST(CaptureWav, HeaderAndSamplesReadBack)
{
    std::string folder = captureScratch("wav");
    // No samples at all, the extremes of the 16-bit range, and a longer run whose zeros are
    // replaced below by a varied pattern.
    const std::vector<std::vector<int16_t>> cases = {
        {},
        {0, -1, 32767, -32768},
        std::vector<int16_t>(2 * 5000, 0),
    };
    for (size_t i = 0; i < cases.size(); i++) {
        std::vector<int16_t> samples = cases[i];
        for (size_t k = 0; k < samples.size(); k++)
            if (i == 2)
                samples[k] = (int16_t)(k * 7919);
        std::string path = folder + "/case" + std::to_string(i) + ".wav";
        WavFile wav;
        ASSERT_EQ(wavOpen(&wav, path.c_str(), 48000), 1);
        // In two writes, so the size is the sum.
        size_t half = samples.size() / 4 * 2;
        // The split is rounded to an even number of values so that no stereo pair is cut: 4 values
        // go as one frame and one frame. With no samples both writes are of zero frames and must
        // still succeed.
        ASSERT_EQ(wavWrite(&wav, samples.data(), half / 2), 1);
        ASSERT_EQ(wavWrite(&wav, samples.data() + half, (samples.size() - half) / 2), 1);
        ASSERT_EQ(wavClose(&wav), WAV_WHOLE);

        Wav back = readWav(path);
        ASSERT_TRUE(back.ok) << "case " << i;
        EXPECT_EQ(back.channels, 2);
        EXPECT_EQ(back.rate, 48000);
        EXPECT_EQ(back.bits, 16);
        EXPECT_EQ(back.interleaved, samples) << "case " << i;
    }
}

TEST(CaptureWav, UncreatableFileFailsWithTheReason)
{
    WavFile wav;
    std::string path = captureScratch("wav-missing") + "/no/such/folder/audio.wav";
    EXPECT_EQ(wavOpen(&wav, path.c_str(), 48000), 0);
    // wavOpen has to leave errno as the failed open set it, whatever it does before returning.
    EXPECT_EQ(errno, ENOENT);
}

// The file system refuses bytes past a size, as a full disk does part way
// through a write. Restored on the way out of the test.
struct FileSizeLimit {
    // The limit and the signal's handling belong to the whole process, so the object should live
    // only around the writes under test. The test below makes its assertions after the scope has
    // closed.
    struct rlimit saved;
    void (*savedHandler)(int);
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        // Past the limit write() fails with EFBIG instead of the signal
        // ending the test.
        savedHandler = signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit stays as it was, since an unprivileged
        // process could not raise it again afterwards.
        struct rlimit limit = {bytes, saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, savedHandler);
    }
};

// Whatever the room, the file is either gone or a WAV whose header
// describes exactly the whole frames in it, and those are the first frames
// given.
TEST(CaptureWav, RunningOutOfRoomLeavesAHeaderThatMatchesTheFrames)
{
    const size_t total = 3000;
    std::vector<int16_t> samples(total * 2);
    for (size_t k = 0; k < samples.size(); k++)
        samples[k] = (int16_t)(k * 7919 + 1);
    struct LimitCase {
        rlim_t bytes;
        const char* what;
    };
    // The header takes 44 bytes and a frame 4. So 46 bytes leave room for no whole frame, and 44 +
    // 4000 + 3 for 1000 frames, the three bytes over being part of a frame that must not be
    // counted.
    const LimitCase cases[] = {
        {0, "not even the header"},
        {30, "half the header"},
        {44, "the header alone"},
        {46, "half a frame"},
        {44 + 4 * 1000, "a chunk and a bit"},
        {44 + 4 * 1000 + 3, "up to three bytes into a frame"},
        {44 + 4 * total, "exactly everything"},
    };
    std::string folder = captureScratch("wav-limit");
    for (const LimitCase& c : cases) {
        std::string path = folder + "/audio.wav";
        // The cases share one path, so the last case's file must go first; otherwise it could pass
        // for one left behind by this case.
        unlink(path.c_str());
        WavFile wav;
        int opened;
        WavEnd end = WAV_REMOVED;
        {
            FileSizeLimit limit(c.bytes);
            opened = wavOpen(&wav, path.c_str(), 48000);
            // Writing stops at the first refusal, but the file is still closed, because wavClose
            // reports how it ended. The 3000 frames go as four chunks of 700 and one of 200.
            if (opened) {
                // In chunks of 700 frames, as the capture hands them over.
                for (size_t done = 0; done < total; done += 700)
                    if (!wavWrite(&wav, samples.data() + done * 2, std::min<size_t>(700, total - done)))
                        break;
                end = wavClose(&wav);
            }
        }
        struct stat info;
        bool exists = stat(path.c_str(), &info) == 0;
        if (!opened || end == WAV_REMOVED) {
            EXPECT_FALSE(exists) << c.what << ": a file the writer gave up on is left";
            // Giving up is allowed only when the header itself does not fit, as with the limits of
            // 0 and 30 bytes.
            EXPECT_LT(c.bytes, WAV_HEADER_BYTES) << c.what << ": gave up although the header fit";
            continue;
        }
        Wav back = readWav(path);
        ASSERT_TRUE(back.ok) << c.what << ": the header does not describe the data";
        size_t frames = back.interleaved.size() / 2;
        EXPECT_EQ(frames, (size_t)wav.frames) << c.what;
        // The division rounds down to whole frames, so a writer that dropped the whole chunk in
        // which the room ran out would fail here.
        EXPECT_EQ(frames, (size_t)((c.bytes - WAV_HEADER_BYTES) / 4)) << c.what << ": room left unused";
        EXPECT_TRUE(std::equal(back.interleaved.begin(), back.interleaved.end(), samples.begin())) << c.what;
        EXPECT_EQ(end, frames == total ? WAV_WHOLE : WAV_SHORT) << c.what;
        if (end == WAV_SHORT) {
            EXPECT_EQ(wav.error, EFBIG) << c.what;
        }
    }
}

TEST(CaptureWav, AFifoIsRefusedWithoutWaitingForAReader)
{
    std::string path = captureScratch("wav-fifo") + "/audio.wav";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    WavFile wav;
    EXPECT_EQ(wavOpen(&wav, path.c_str(), 48000), 0);
    EXPECT_EQ(errno, ENXIO);
    struct stat info;
    // The refused path must still exist and still be a FIFO: a failed open may not delete what it
    // did not create.
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "not the writer's to remove";
}

} // namespace
