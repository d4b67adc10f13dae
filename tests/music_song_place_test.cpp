/*
 * Checks where the song is looked for and what happens when a place has none. songPlaces builds
 * the ordered candidate paths, openFirstSong tries them until a module loads, and playFirstSong
 * does the same search and plays the result into a sink. The search tests work on a scratch folder
 * prepared by the fixture, and the player test reads its outcome from the sink's call counts and
 * the captured stderr.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "music/player.h"
#include "music/song_place.h"
#include "support/music_support.h"

namespace {

// places is compared in order and without duplicates: "/data" and "/data/" lead to the same song
// path, which is listed once.
struct PlacesCase {
    const char* name;
    const char* dataDir;
    const char* exeDir;
    std::vector<std::string> places;
};

TEST(SongPlaces, WorkingFolderFirstThenDataThenProgramFolder)
{
    const PlacesCase cases[] = {
        {"both folders", "/usr/share/glimmerfall", "/opt/gf/bin",
         {"song.mptm", "/usr/share/glimmerfall/song.mptm", "/opt/gf/bin/song.mptm"}},
        {"a trailing slash is not doubled", "/data/", "/bin/", {"song.mptm", "/data/song.mptm", "/bin/song.mptm"}},
        {"no program folder", "/data", "", {"song.mptm", "/data/song.mptm"}},
        {"no data folder", "", "/bin", {"song.mptm", "/bin/song.mptm"}},
        {"the program in the data folder", "/data", "/data/", {"song.mptm", "/data/song.mptm"}},
        {"the root as a folder", "/", "", {"song.mptm", "/song.mptm"}},
    };
    for (const PlacesCase& c : cases)
        EXPECT_EQ(songPlaces("song.mptm", c.dataDir, c.exeDir), c.places) << c.name;
}

TEST(SongPlaces, ProgramFolderIsTheTestProgramsOwn)
{
    // One directory can be spelled in several ways, so the two are compared by inode. Inode
    // numbers are unique only within a device, so the device has to match too.
    struct stat here, expected;
    ASSERT_EQ(stat(programFolder().c_str(), &here), 0) << programFolder();
    ASSERT_EQ(stat(GLIMMERFALL_BINARY_DIR "/tests", &expected), 0);
    EXPECT_EQ(here.st_ino, expected.st_ino) << programFolder();
    EXPECT_EQ(here.st_dev, expected.st_dev);
}

// Three folders: a damaged song, a folder named like the song, a good song.
class SongSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        song = readFile(songPath());
        ASSERT_FALSE(song.empty());
        root = scratchFolder("song-search");
        // The song's bytes back to front: the right size, but with the header at the wrong end, so
        // it does not load.
        writeFile(root + "/damaged.mptm", std::vector<uint8_t>(song.rbegin(), song.rend()));
        mkdir((root + "/folder.mptm").c_str(), 0755);
        writeFile(root + "/good.mptm", song);
    }
    std::vector<uint8_t> song;
    std::string root;
};

TEST_F(SongSearch, FirstPlaceThatLoadsWinsOverDamagedAndMissingOnes)
{
    const std::vector<std::string> places = {root + "/missing.mptm", root + "/damaged.mptm",
                                             root + "/folder.mptm", root + "/good.mptm"};
    // Starts with a leftover value to show that the search overwrites it, with the winning path on
    // success and with nothing on failure.
    std::string found = "stale";
    openmpt_module* mod = openFirstSong(places, &found);
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(found, root + "/good.mptm");
    openmpt_module_destroy(mod);

    EXPECT_EQ(openFirstSong({root + "/missing.mptm", root + "/damaged.mptm"}, &found), nullptr);
    EXPECT_EQ(found, "");
}

// A sink that counts its calls and takes one chunk only.
struct CountingSink {
    int opens = 0, writes = 0, closes = 0;
};
int countOpen(void* ctx) { return ++((CountingSink*)ctx)->opens; }
// The comma expression counts the call and then returns 0, a refusal that ends playback, so a song
// that loads gives exactly one write and one close.
int countWrite(void* ctx, const int16_t* const*, size_t) { return ++((CountingSink*)ctx)->writes, 0; }
void countClose(void* ctx) { ((CountingSink*)ctx)->closes++; }

TEST_F(SongSearch, PlayerSaysInOneLineWhenNoPlaceHasASong)
{
    resetCues();
    CountingSink counts;
    const AudioSink sink = {&counts, countOpen, countWrite, countClose};
    testing::internal::CaptureStderr();
    playFirstSong({root + "/missing.mptm", root + "/damaged.mptm"}, &sink);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(counts.writes, 0);
    EXPECT_EQ(counts.closes, 1);
    const std::string line = noSongLine("glimmerfall", songDataFolder());
    // libopenmpt may say why the damaged file did not load; the player says
    // once, last, that no place had a song.
    ASSERT_GE(err.size(), line.size()) << err;
    EXPECT_EQ(err.substr(err.size() - line.size()), line) << err;
    // The first "glimmerfall:" in the output must be the one that starts the final line, which
    // rules out an earlier message from the player.
    EXPECT_EQ(err.find("glimmerfall:"), err.size() - line.size()) << "one line only: " << err;
    EXPECT_NE(line.find(songDataFolder()), std::string::npos) << line;

    // The counters are reset in place because sink still points at this object.
    counts = CountingSink{};
    testing::internal::CaptureStderr();
    playFirstSong({root + "/damaged.mptm", root + "/good.mptm"}, &sink);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(counts.writes, 1);
    EXPECT_EQ(counts.closes, 1);
    EXPECT_EQ(err.find("glimmerfall:"), std::string::npos) << err;
}

} // namespace
