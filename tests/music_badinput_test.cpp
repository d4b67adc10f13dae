#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "globals.h"
#include "music/player.h"
#include "support/music_support.h"

namespace {

// Long enough for any single corruption of the song (even one that makes it
// replay a pattern for every slot of the order list at the slowest tempo), so
// a run that reaches it did not end by itself.
const size_t TWO_HOURS = (size_t)SAMPLERATE * 60 * 60 * 2;

struct Outcome {
    Recording recording;
    float fall = 0;
    int marksLeft = 0;
};

// Plays path with the default cues marked.
Outcome playWithDefaultCues(const std::string& path)
{
    resetCues();
    {
        std::lock_guard<std::mutex> hold(cuelock);
        fillDefaultCues();
    }
    Outcome outcome;
    outcome.recording.frameCap = TWO_HOURS;
    AudioSink sink = recordingSink(&outcome.recording);
    playModule(path.c_str(), &sink);
    std::lock_guard<std::mutex> hold(cuelock);
    outcome.fall = fall;
    for (const auto& pattern : effectsforpattern)
        for (const auto& row : pattern.second)
            outcome.marksLeft += row.second != 0;
    return outcome;
}

// Whatever a damaged module does, the player ends by itself, releases the
// sink once, and every rise of the impulse used up a marked cue.
void expectSoundEnd(const Outcome& o, const std::string& what)
{
    EXPECT_EQ(o.recording.opens, 1) << what;
    EXPECT_EQ(o.recording.closes, 1) << what;
    EXPECT_EQ(o.recording.capReached, 0) << what << ": did not end by itself";
    EXPECT_EQ(o.fall, (float)(10 - o.marksLeft)) << what;
    std::vector<float> after = fallAfterEachChunk(o.recording, o.fall);
    float before = 0;
    for (size_t chunk = 0; chunk < after.size(); chunk++) {
        float rise = after[chunk] - before;
        EXPECT_TRUE(rise == 0 || rise == 1) << what << ": chunk " << chunk << " raised fall by " << rise;
        before = after[chunk];
    }
}

class MusicBadInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        song = readFile(songPath());
        ASSERT_GT(song.size(), 1000u);
        folder = scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { resetCues(); }

    std::vector<uint8_t> song;
    std::string folder;
};

TEST_F(MusicBadInput, NoModuleMeansSilenceAndNoCue)
{
    std::mt19937 random(7);
    std::vector<uint8_t> garbage(4096);
    for (uint8_t& byte : garbage)
        byte = (uint8_t)random();
    std::string header = "Extended Module: glimmerfall";

    const struct {
        const char* name;
        int kind; // 0 missing, 1 bytes, 2 a folder where the file should be, 3 a FIFO
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"missing file", 0, {}},
        {"empty file", 1, {}},
        {"garbage bytes", 1, garbage},
        {"header only", 1, std::vector<uint8_t>(header.begin(), header.end())},
        {"a folder", 2, {}},
        // Nobody writes to it: opening it for reading the usual way waits
        // for ever.
        {"a FIFO", 3, {}},
    };
    for (const auto& c : cases) {
        std::string path = folder + "/song.mptm";
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        if (c.kind == 1)
            writeFile(path, c.bytes);
        if (c.kind == 2)
            std::filesystem::create_directory(path, ignored);
        if (c.kind == 3) {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }

        // A player that blocks ends the test process instead of the suite's
        // patience.
        alarm(60);
        Outcome o = playWithDefaultCues(path);
        alarm(0);
        EXPECT_EQ(o.recording.opens, 1) << c.name;
        EXPECT_EQ(o.recording.closes, 1) << c.name;
        EXPECT_EQ(o.recording.frames, 0u) << c.name;
        EXPECT_EQ(o.fall, 0.0f) << c.name;
        EXPECT_EQ(o.marksLeft, 10) << c.name;
    }
}

TEST_F(MusicBadInput, TruncatedModulesEnd)
{
    // Densely through the header, patterns and instrument headers at the
    // front, then spread over the sample data.
    std::vector<size_t> lengths;
    for (size_t n = 0; n < 2048; n += 17)
        lengths.push_back(n);
    for (size_t n = 2048; n < song.size(); n += song.size() / 60)
        lengths.push_back(n);
    lengths.push_back(song.size() - 1);

    std::string path = folder + "/song.mptm";
    for (size_t length : lengths) {
        writeFile(path, std::vector<uint8_t>(song.begin(), song.begin() + (long)length));
        expectSoundEnd(playWithDefaultCues(path), "first " + std::to_string(length) + " bytes");
    }
}

TEST_F(MusicBadInput, BitFlippedModulesEnd)
{
    // Half the flips land in the first kilobytes, where a flip changes the
    // song's structure; the rest anywhere.
    std::mt19937 random(2024);
    std::string path = folder + "/song.mptm";
    for (int i = 0; i < 160; i++) {
        size_t span = i % 2 == 0 ? 4096 : song.size();
        size_t offset = random() % span;
        int bit = (int)(random() % 8);
        std::vector<uint8_t> damaged = song;
        damaged[offset] ^= (uint8_t)(1 << bit);
        writeFile(path, damaged);
        expectSoundEnd(playWithDefaultCues(path),
                       "bit " + std::to_string(bit) + " of byte " + std::to_string(offset) + " flipped");
    }
}

// Modules this project did not write: ProTracker files from a Debian game.
TEST(MusicForeignModules, PlayWholeAndFireCues)
{
    const char* const names[] = {"area1-game.mod", "fridge-in-space_from_reg-zbb.mod", "gardien-go.mod",
                                 "high-score.mod"};
    for (const char* name : names) {
        std::string path = std::string("/usr/share/games/tecnoballz/musics/") + name;
        std::vector<uint8_t> bytes = readFile(path);
        ASSERT_FALSE(bytes.empty()) << path << " (Debian package tecnoballz-data)";
        Reference reference = renderReference(bytes);
        ASSERT_TRUE(reference.loaded) << name;
        ASSERT_GT(reference.positions.size(), 10u) << name;

        // Cue the position reported after the first chunk and the one reported
        // half way through.
        Position first = reference.positions.front();
        Position middle = reference.positions[reference.positions.size() / 2];
        resetCues();
        {
            std::lock_guard<std::mutex> hold(cuelock);
            effectsforpattern[first.pattern][first.row] = 1;
            effectsforpattern[middle.pattern][middle.row] = 1;
        }
        Recording recording;
        recording.keepSamples = 1;
        AudioSink sink = recordingSink(&recording);
        playModule(path.c_str(), &sink);

        EXPECT_EQ(recording.interleaved.size(), reference.interleaved.size()) << name;
        EXPECT_LE(maxDifference(recording.interleaved, reference.interleaved), DITHER_TOLERANCE) << name;
        EXPECT_GT(recording.peak, 1000) << name;
        std::lock_guard<std::mutex> hold(cuelock);
        EXPECT_EQ(fall, first == middle ? 1.0f : 2.0f) << name;
    }
    resetCues();
}

} // namespace
