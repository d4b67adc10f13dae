#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "globals.h"
#include "music/player.h"
#include "music/song_place.h"
#include "support/music_support.h"

namespace {

// ALSA reads ALSA_CONFIG_PATH once, when it first loads its configuration, so
// every run of the real player gets a fresh process: a forked child that
// points ALSA at the configuration, fills the default cues, runs the thread
// body in `folder` and exits with the impulse it ended with.
// Returns that exit status, or -1 when the child crashed or hung.
int playInChild(const std::string& folder, const std::string& alsaConfig)
{
    pid_t child = fork();
    if (child == 0) {
        // ALSA and the audio servers PortAudio probes talk on stderr.
        int log = open((folder + "/player.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        if (chdir(folder.c_str()) != 0)
            _exit(100);
        setenv("ALSA_CONFIG_PATH", alsaConfig.c_str(), 1);
        {
            std::lock_guard<std::mutex> hold(cuelock);
            fillDefaultCues();
        }
        thread();
        std::lock_guard<std::mutex> hold(cuelock);
        _exit((int)fall);
    }
    if (child < 0)
        return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ALSA's default device as a file of raw interleaved frames that never
// blocks; the null device behind it takes everything at once.
std::string fileSinkConfig(const std::string& rawPath)
{
    return "pcm.!default {\n"
           "  type file\n"
           "  slave.pcm \"discard\"\n"
           "  file \"" +
           rawPath +
           "\"\n"
           "  format \"raw\"\n"
           "}\n"
           "pcm.discard { type null }\n";
}

// A default device on a sound card that is not there, as on a machine without
// sound.
const char* const NO_DEVICE_CONFIG = "pcm.!default { type hw card 7 }\n";

enum Song { SONG, NO_SONG, GARBAGE };

struct PortAudioCase {
    const char* name;
    bool device;
    Song song;
    int fall;
    bool wholeSong;  // otherwise the sink must get nothing
    const char* log; // everything printed, the libraries' own included;
                     // null: libopenmpt's lines about the module, then
                     // the line that no place has a song
};

const char* const NO_DEVICE_LINE = "glimmerfall: no sound output device could be opened; playing without sound\n";

TEST(MusicPortAudio, ThreadPlaysThroughALSAOrEndsQuietly)
{
    std::vector<uint8_t> songBytes = readFile(songPath());
    Reference reference = renderReference(songBytes);
    ASSERT_TRUE(reference.loaded);

    const PortAudioCase cases[] = {
        {"song into a file sink", true, SONG, 10, true, ""},
        {"no song: the stream opens and closes", true, NO_SONG, 0, false, nullptr},
        {"song libopenmpt cannot load", true, GARBAGE, 0, false, nullptr},
        {"no audio device", false, SONG, 0, false, NO_DEVICE_LINE},
    };
    int index = 0;
    for (const PortAudioCase& c : cases) {
        std::string folder = scratchFolder("portaudio-" + std::to_string(index++));
        std::string raw = folder + "/out.raw";
        std::string config = folder + "/asound.conf";
        std::string configText = c.device ? fileSinkConfig(raw) : NO_DEVICE_CONFIG;
        writeFile(config, std::vector<uint8_t>(configText.begin(), configText.end()));
        if (c.song == SONG)
            writeFile(folder + "/song.mptm", songBytes);
        if (c.song == GARBAGE)
            writeFile(folder + "/song.mptm", std::vector<uint8_t>(songBytes.rbegin(), songBytes.rend()));

        EXPECT_EQ(playInChild(folder, config), c.fall) << c.name << "; see " << folder << "/player.log";
        std::vector<uint8_t> bytes = readFile(folder + "/player.log");
        std::string log(bytes.begin(), bytes.end());
        if (c.log) {
            EXPECT_EQ(log, c.log) << c.name;
        } else {
            // Nothing in the data folder or beside the test program either.
            const std::string noSong = noSongLine("glimmerfall", songDataFolder());
            ASSERT_GE(log.size(), noSong.size()) << c.name << ": " << log;
            EXPECT_EQ(log.substr(log.size() - noSong.size()), noSong) << c.name;
            log.resize(log.size() - noSong.size());
            for (size_t at = 0; at < log.size();) {
                EXPECT_EQ(log.compare(at, 9, "openmpt: "), 0) << c.name << ": " << log;
                size_t end = log.find('\n', at);
                at = end == std::string::npos ? log.size() : end + 1;
            }
        }

        std::vector<uint8_t> written = readFile(raw);
        if (!c.wholeSong) {
            EXPECT_EQ(written.size(), 0u) << c.name;
            continue;
        }
        // 16-bit little-endian stereo, the whole module, audibly the song.
        ASSERT_EQ(written.size(), reference.interleaved.size() * 2) << c.name;
        std::vector<int16_t> samples(written.size() / 2);
        for (size_t i = 0; i < samples.size(); i++)
            samples[i] = (int16_t)(written[2 * i] | written[2 * i + 1] << 8);
        EXPECT_LE(maxDifference(samples, reference.interleaved), DITHER_TOLERANCE) << c.name;
        double squares = 0;
        for (int16_t s : samples)
            squares += (double)s * s;
        EXPECT_GT(std::sqrt(squares / (double)samples.size()), 1000.0) << c.name << ": near silence";
    }
}

} // namespace
