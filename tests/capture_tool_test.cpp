// The capture tool run as a person runs it: pictures at exact times, its
// soundtrack, byte-identical repeats, and how it fails.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/gambit.h"
#include "effects/gambit_game.h"
#include "effects/gambit_light.h"
#include "effects/gambit_scene.h"
#include "effects/gambit_steering.h"
#include "effects/pixel_kernels.h"
#include "raytrace/fast/simd_path.h"
#include "support/capture_support.h"
#include "support/display.h"
#include "support/music_support.h"

namespace {

namespace fs = std::filesystem;

std::string at(int64_t frame, int fps)
{
    char text[40];
    snprintf(text, sizeof text, "%.17g", (double)frame / fps);
    return text;
}

std::string frameFile(const std::string& folder, int64_t number)
{
    char name[40];
    snprintf(name, sizeof name, "/frame-%06lld.png", (long long)number);
    return folder + name;
}

int lineCount(const std::string& text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

struct Span {
    int lo = 1 << 30;
    int hi = -1;
};

// Top-first rows and columns in [x0, x1) x [y0, y1) holding any channel at or
// above threshold.
void inkBox(const Rgb& image, int x0, int y0, int x1, int y1, int threshold, Span* rows, Span* cols)
{
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t* p = image.at(x, y);
            if (p[0] >= threshold || p[1] >= threshold || p[2] >= threshold) {
                rows->lo = std::min(rows->lo, y);
                rows->hi = std::max(rows->hi, y);
                cols->lo = std::min(cols->lo, x);
                cols->hi = std::max(cols->hi, x);
            }
        }
}

int largestByte(const Rgb& image, int x0, int y0, int x1, int y1)
{
    int largest = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            for (int c = 0; c < 3; c++)
                largest = std::max(largest, (int)image.at(x, y)[c]);
    return largest;
}

// How many pixels differ from grey level g in any channel.
long offGrey(const Rgb& image, int g)
{
    long off = 0;
    for (size_t i = 0; i < image.pixels.size(); i += 3)
        off += image.pixels[i] != g || image.pixels[i + 1] != g || image.pixels[i + 2] != g;
    return off;
}

// ---------------------------------------------------------------------------
// Pictures at exact times
// ---------------------------------------------------------------------------
struct GreyCase {
    int64_t frame;
    int grey;
    const char* what;
};

// Frame n is drawn at n / fps exactly, and the switch frame after the intro
// is stepped as the demo steps it.
TEST(CaptureTool, IntroFlashAndSwitchFrameAtExactTimes)
{
    NEED_DISPLAY();
    const GreyCase cases[] = {
        {253, 127, "25.3 s: the flash at half strength"},
        {254, 254, "25.4 s: the intro's last frame, flash just below 1"},
        {255, 0, "25.5 s: the switch frame shows the cleared screen"},
    };
    std::string out = captureScratch("intro-flash");
    ToolRun run = runCapture({"--out", out, "--fps", "10", "--at", "25.3", "--at", "25.4", "--at", "25.5"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const GreyCase& c : cases) {
        Rgb image = readPng(frameFile(out, c.frame));
        ASSERT_EQ(image.width, 1920) << c.what;
        ASSERT_EQ(image.height, 1080) << c.what;
        EXPECT_EQ(offGrey(image, c.grey), 0) << c.what << ": pixels not grey " << c.grey;
    }
    EXPECT_EQ(filesIn(out).size(), 4u) << "three frames and audio.wav";
}

// The first greetings line is centred at 95.25 + sin(t) percent of the height
// (rows from the top: (100 - that) / 100 * 1080), 15 rows tall, and spans
// 117 pixels about x = 960 - 1.5.
TEST(CaptureTool, FirstGreetingsLineAtItsRestingHeightAndSwingingUp)
{
    NEED_DISPLAY();
    const int fps = 60;
    const int64_t frames[] = {0, 95};
    std::string out = captureScratch("greets-line");
    ToolRun run = runCapture({"--out", out, "--effects", "greets", "--at", at(0, fps), "--at", at(95, fps)});
    ASSERT_EQ(run.status, 0) << run.err;

    Span rowsAt[2];
    for (int i = 0; i < 2; i++) {
        Rgb image = readPng(frameFile(out, frames[i]));
        ASSERT_EQ(image.width, 1920);
        float t = (float)((double)frames[i] / fps);
        double centre = (100 - (95.25 + std::sin((double)t))) / 100 * 1080;
        // Only the first line reaches this band: the second rests 51 rows
        // lower.
        Span rows, cols;
        inkBox(image, 0, 0, 1920, 75, 128, &rows, &cols);
        ASSERT_GE(rows.hi, 0) << "no ink for the first line at frame " << frames[i];
        EXPECT_GE(rows.lo, centre - 7.5 - 0.5) << "frame " << frames[i];
        EXPECT_LE(rows.hi, centre + 7.5 + 0.5) << "frame " << frames[i];
        // The text is 15 rows of glyph cells; its ink fills most of them.
        EXPECT_GE(rows.hi - rows.lo, 8) << "frame " << frames[i];
        EXPECT_GE(cols.lo, 901) << "frame " << frames[i];
        EXPECT_LE(cols.hi, 1019) << "frame " << frames[i];
        rowsAt[i] = rows;
    }
    // Resting height, then a quarter turn later one unit (10.8 rows) higher.
    double rise = std::sin((double)(float)(95.0 / fps)) * 10.8;
    EXPECT_NEAR(rowsAt[0].lo - rowsAt[1].lo, rise, 1.0);
    EXPECT_NEAR(rowsAt[0].hi - rowsAt[1].hi, rise, 1.0);
}

// Within 19.8 s < t < 20 s the blackout pixel meets the image's destination
// alpha and the whole window turns black; a moment before, the scene shows.
TEST(CaptureTool, SpotlightBlackoutFrameIsBlack)
{
    NEED_DISPLAY();
    std::string out = captureScratch("spotlight-blackout");
    ToolRun run = runCapture({"--out", out, "--effects", "inthespotlight", "--fps", "10", "--at", "19.7", "--at", "19.9"});
    ASSERT_EQ(run.status, 0) << run.err;
    Rgb before = readPng(frameFile(out, 197));
    Rgb blackout = readPng(frameFile(out, 199));
    ASSERT_EQ(before.width, 1920);
    ASSERT_EQ(blackout.width, 1920);
    EXPECT_EQ(offGrey(blackout, 0), 0);
    EXPECT_GT(offGrey(before, 0), 10000) << "the scene and its texts should show at 19.7 s";
    // Every earlier frame was stepped, so the ball and the text swarm are
    // where a full run has them.
    EXPECT_NE(run.err.find("made 200 frames"), std::string::npos) << run.err;
}

// The chess view's frame-rate line counts frames per second of the
// capture's clock, not of the machine: at 200 frames/s a three-digit figure
// no software-rendered window reaches, at 2 frames/s a single digit. Its
// line starts at column 19, 8 pixels a character, baseline 97 rows up.
TEST(CaptureTool, ChessFrameRateFigureIsTheCapturesRate)
{
    NEED_DISPLAY();
    struct RateCase {
        int fps;
        const char* at;
        int characters; // "FPS: 199" or "FPS: 200"; "FPS: 2"
    };
    const RateCase cases[] = {{200, "1.1", 8}, {2, "2", 6}};
    for (const RateCase& c : cases) {
        std::string out = captureScratch("chess-rate");
        ToolRun run = runCapture({"--out", out, "--effects", "chessgame", "--fps", std::to_string(c.fps), "--at", c.at});
        ASSERT_EQ(run.status, 0) << run.err;
        Rgb image = readPng(frameFile(out, (int64_t)(atof(c.at) * c.fps + 0.5)));
        ASSERT_EQ(image.width, 1920) << c.fps;
        Span rows, cols;
        inkBox(image, 0, 1080 - 111, 1920, 1080 - 93, 128, &rows, &cols);
        ASSERT_GE(cols.hi, 0) << c.fps << ": no frame-rate line";
        EXPECT_GT(cols.hi, 19 + 8 * (c.characters - 1)) << c.fps << " frames/s";
        EXPECT_LT(cols.hi, 19 + 8 * c.characters) << c.fps << " frames/s";
    }
}

// A cue raises fall in the frame right after the chunk it sits in has ended;
// the fade step then halves cmul frame by frame, and the title's grey level
// (cmul * 255, truncated) follows it.
TEST(CaptureTool, TitleDimsOnTheFramesAfterACueChunk)
{
    NEED_DISPLAY();
    Reference reference = renderReference(readFile(songPath()));
    ASSERT_TRUE(reference.loaded);
    const int fps = 20;
    const int greys[] = {255, 127, 63, 31, 15, 131}; // frames n0 - 1 .. n0 + 4
    const Position cues[] = {{1, 0}, {1, 12}};

    std::vector<std::string> args = {"--fps", std::to_string(fps)};
    std::vector<int64_t> firstFrames;
    for (Position cue : cues) {
        int chunk = firstChunkAt(reference, cue);
        ASSERT_GE(chunk, 0);
        int64_t end = (int64_t)(chunk + 1) * 2000;
        int64_t n0 = (end * fps + 47999) / 48000;
        // Past second 7 of the intro the title is at full strength.
        ASSERT_GE(n0 - 1, 7 * fps);
        firstFrames.push_back(n0);
        for (int64_t n = n0 - 1; n <= n0 + 4; n++) {
            args.push_back("--at");
            args.push_back(at(n, fps));
        }
    }
    std::string out = captureScratch("title-dims");
    args.insert(args.begin(), {"--out", out});
    ToolRun run = runCapture(args);
    ASSERT_EQ(run.status, 0) << run.err;

    for (size_t i = 0; i < firstFrames.size(); i++)
        for (int k = 0; k < 6; k++) {
            int64_t n = firstFrames[i] - 1 + k;
            Rgb image = readPng(frameFile(out, n));
            ASSERT_EQ(image.width, 1920) << "frame " << n;
            // Inside the title's quad (x 36-78 %, y 69-81 % from the bottom).
            EXPECT_EQ(largestByte(image, 720, 220, 1470, 320), greys[k])
                << "cue " << cues[i].pattern << ":" << cues[i].row << ", frame " << n;
        }
}

// ---------------------------------------------------------------------------
// Repeats and sound
// ---------------------------------------------------------------------------
struct RangeCase {
    const char* name;
    std::vector<std::string> args;
};

TEST(CaptureTool, SameCommandSameBytes)
{
    NEED_DISPLAY();
    const RangeCase cases[] = {
        {"intro title and stars", {"--fps", "30", "--from", "7", "--to", "7.2"}},
        {"spotlight", {"--effects", "inthespotlight", "--fps", "10", "--from", "0.5", "--to", "0.8"}},
        {"gambit", {"--effects", "gambit", "--fps", "30", "--from", "0", "--to", "0.1"}},
    };
    for (const RangeCase& c : cases) {
        std::vector<std::vector<uint8_t>> first;
        std::vector<std::string> names[2];
        for (int round = 0; round < 2; round++) {
            std::string out = captureScratch(std::string("same-bytes-") + std::to_string(round));
            std::vector<std::string> args = {"--out", out};
            args.insert(args.end(), c.args.begin(), c.args.end());
            ToolRun run = runCapture(args);
            ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
            names[round] = filesIn(out);
            for (size_t i = 0; i < names[round].size(); i++) {
                std::vector<uint8_t> bytes = readFile(out + "/" + names[round][i]);
                if (round == 0) {
                    first.push_back(bytes);
                } else if (i < first.size()) {
                    EXPECT_TRUE(bytes == first[i]) << c.name << ": " << names[round][i] << " differs";
                }
            }
        }
        EXPECT_EQ(names[0], names[1]) << c.name;
        EXPECT_GE(names[0].size(), 4u) << c.name;
    }
}

// A capture that starts at --from makes the frame there as a capture from
// 0 does, byte for byte. Effects that keep no state of their own are not
// drawn before it (the intro's stars and cue flashes, and a switch between
// effects, come from the frame loop, which still steps every frame); the
// spotlight's ball moves on every call, so its earlier frames are drawn.
struct FromCase {
    const char* name;
    std::vector<std::string> effects;
    const char* from;
    int64_t frame; // its number from 0 at 5 frames a second
    bool replays;
};

TEST(CaptureTool, FromMakesTheFrameAFullCaptureMakesThere)
{
    NEED_DISPLAY();
    const int fps = 5;
    const FromCase cases[] = {
        {"the intro's stars and title", {"--effects", "starter"}, "7.2", 36, false},
        {"greets after a star field", {"--effects", "starfield3d,greets"}, "6.4", 32, false},
        {"the spotlight's ball", {"--effects", "inthespotlight"}, "3", 15, true},
    };
    for (const FromCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string full = captureScratch("from-full");
        const std::string later = captureScratch("from-later");
        std::vector<std::string> fullArgs = {"--out", full, "--fps", std::to_string(fps), "--to", c.from};
        std::vector<std::string> laterArgs = {"--out", later, "--fps", std::to_string(fps), "--from", c.from,
                                              "--to", c.from};
        fullArgs.insert(fullArgs.end(), c.effects.begin(), c.effects.end());
        laterArgs.insert(laterArgs.end(), c.effects.begin(), c.effects.end());
        ToolRun fullRun = runCapture(fullArgs);
        ASSERT_EQ(fullRun.status, 0) << fullRun.err;
        ToolRun laterRun = runCapture(laterArgs);
        ASSERT_EQ(laterRun.status, 0) << laterRun.err;

        const std::vector<uint8_t> expected = readFile(frameFile(full, c.frame));
        ASSERT_FALSE(expected.empty());
        EXPECT_GT(offGrey(readPng(frameFile(full, c.frame)), 0), 100) << "a black frame proves little";
        EXPECT_TRUE(readFile(frameFile(later, 0)) == expected);
        const std::string made = "made " + std::to_string(c.replays ? c.frame + 1 : 1) + " frames";
        EXPECT_NE(laterRun.err.find(made), std::string::npos) << laterRun.err;
    }
}

// The gambit frames show both sides' pieces on the lit board under the
// overlay lines (white 9 x 15 glyphs from column 8, the lighting and
// "triangles: 116240" above the frame rate), and the eye moves between
// them.
TEST(CaptureTool, GambitFramesShowTheMovingSetUnderItsFigures)
{
    NEED_DISPLAY();
    std::string out = captureScratch("gambit-frames");
    ToolRun run = runCapture({"--out", out, "--effects", "gambit", "--fps", "2", "--at", "0", "--at", "3"});
    ASSERT_EQ(run.status, 0) << run.err;
    Rgb frames[2] = {readPng(frameFile(out, 0)), readPng(frameFile(out, 6))};
    for (const Rgb& image : frames) {
        ASSERT_EQ(image.width, 1920);
        ASSERT_EQ(image.height, 1080);
        // The overlay's white ink (every channel high; the lit pieces'
        // highlights are white in one or two at most).
        Span rows, cols;
        for (int y = 1080 - 80; y < 1080; y++)
            for (int x = 0; x < 400; x++) {
                const uint8_t* p = image.at(x, y);
                if (p[0] >= 240 && p[1] >= 240 && p[2] >= 240) {
                    rows.lo = std::min(rows.lo, y);
                    rows.hi = std::max(rows.hi, y);
                    cols.lo = std::min(cols.lo, x);
                    cols.hi = std::max(cols.hi, x);
                }
            }
        EXPECT_GE(cols.lo, 8);
        EXPECT_LT(cols.lo, 8 + 9);
        EXPECT_GT(cols.hi, 8 + 9 * 16);
        EXPECT_LT(cols.hi, 8 + 9 * 17);
        EXPECT_GT(rows.hi - rows.lo, 40) << "three lines";
        int redPixels = 0, bluePixels = 0, lightSquares = 0;
        for (int y = 0; y < 1080; y++)
            for (int x = 0; x < 1920; x++) {
                const uint8_t* p = image.at(x, y);
                redPixels += p[0] > 2 * p[1] + 20;
                bluePixels += p[2] > 2 * p[0] + 40;
                lightSquares += p[0] > 150 && p[0] >= p[1] && p[1] >= p[2] && p[0] - p[2] < 60;
            }
        EXPECT_GT(redPixels, 5000) << "white's pieces";
        EXPECT_GT(bluePixels, 5000) << "black's pieces";
        EXPECT_GT(lightSquares, 50000) << "the board's light squares";
    }
    EXPECT_NE(frames[0].pixels, frames[1].pixels);
}

struct SoundCase {
    const char* name;
    std::vector<std::string> args;
    int64_t from; // first sample
    int64_t end;  // one past the last
};

// audio.wav holds the module's own sound for the frames written: from the
// first one's time to the end of the last one, silence after the module's
// end.
TEST(CaptureTool, SoundtrackIsTheModuleForTheFramesWritten)
{
    NEED_DISPLAY();
    std::vector<int16_t> module = renderUndithered(songPath());
    ASSERT_FALSE(module.empty());
    const int64_t moduleFrames = (int64_t)module.size() / 2;
    const SoundCase cases[] = {
        {"first two seconds", {"--fps", "10", "--to", "2"}, 0, 21 * 4800},
        {"from 5 s to 6 s", {"--fps", "10", "--from", "5", "--to", "6"}, 50 * 4800, 61 * 4800},
        // 45 frames: the whole queue at 1 fps outlasts the module's 42.1 s.
        {"the whole queue", {"--fps", "1"}, 0, 45 * 48000},
    };
    for (const SoundCase& c : cases) {
        std::string out = captureScratch("sound");
        std::vector<std::string> args = {"--out", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun run = runCapture(args);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        // Not a terminal: one summary line and no progress bar.
        EXPECT_EQ(lineCount(run.err), 1) << c.name << ": " << run.err;
        EXPECT_EQ(run.err.find('\r'), std::string::npos) << c.name;

        Wav wav = readWav(out + "/audio.wav");
        ASSERT_TRUE(wav.ok) << c.name;
        EXPECT_EQ(wav.channels, 2);
        EXPECT_EQ(wav.rate, 48000);
        EXPECT_EQ(wav.bits, 16);
        ASSERT_EQ((int64_t)wav.interleaved.size(), (c.end - c.from) * 2) << c.name;
        const size_t sounding = (size_t)(std::min(c.end, moduleFrames) - c.from) * 2;
        EXPECT_TRUE(std::equal(wav.interleaved.begin(), wav.interleaved.begin() + sounding,
                               module.begin() + c.from * 2))
            << c.name;
        EXPECT_EQ(std::count(wav.interleaved.begin() + sounding, wav.interleaved.end(), 0),
                  (long)(wav.interleaved.size() - sounding))
            << c.name << ": not silent after the module's end";
        int peak = 0;
        for (int16_t s : wav.interleaved)
            peak = std::max(peak, std::abs((int)s));
        EXPECT_GT(peak, 1000) << c.name << ": silent";
    }
}

TEST(CaptureTool, MissingSongGivesSilenceAndAWarningButThePictures)
{
    NEED_DISPLAY();
    ToolSetup setup;
    setup.cwd = captureScratch("no-song-cwd");
    std::string out = captureScratch("no-song");
    ToolRun run = runCapture({"--out", out, "--fps", "10", "--to", "1"}, setup);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("song.mptm"), std::string::npos) << run.err;
    EXPECT_EQ(filesIn(out).size(), 12u);
    EXPECT_EQ(readPng(frameFile(out, 10)).width, 1920);
    Wav wav = readWav(out + "/audio.wav");
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.interleaved.size(), (size_t)11 * 4800 * 2);
    EXPECT_EQ(std::count(wav.interleaved.begin(), wav.interleaved.end(), 0), (long)wav.interleaved.size());
}

// Opening a FIFO for reading waits for a writer; the tool must not.
TEST(CaptureTool, FifoForASongGivesSilenceAndAWarning)
{
    NEED_DISPLAY();
    ToolSetup setup;
    setup.cwd = captureScratch("fifo-song-cwd");
    setup.timeout = 120;
    ASSERT_EQ(mkfifo((setup.cwd + "/song.mptm").c_str(), 0600), 0);
    std::string out = captureScratch("fifo-song");
    ToolRun run = runCapture({"--out", out, "--fps", "10", "--to", "0.2"}, setup);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning: no song.mptm that can be played"), std::string::npos) << run.err;
    Wav wav = readWav(out + "/audio.wav");
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.interleaved.size(), (size_t)3 * 4800 * 2);
}

// ---------------------------------------------------------------------------
// Failures
// ---------------------------------------------------------------------------
struct ErrorCase {
    const char* name;
    std::vector<std::string> args; // after --out FOLDER
    std::string out;               // empty: a fresh path that does not exist yet
    int status;
    const char* reason;
    std::string path; // PATH for the tool, empty: inherited
};

TEST(CaptureTool, BadInputAndUnwritableOutputFailBeforeAnyFrame)
{
    NEED_DISPLAY();
    std::string scratch = captureScratch("errors");
    writeFile(scratch + "/a-file", {1});
    ASSERT_EQ(mkfifo((scratch + "/fifo.mp4").c_str(), 0600), 0);
    const ErrorCase cases[] = {
        {"unknown effect", {"--effects", "starter,nosuch"}, "", 2, "no effect is named 'nosuch'", ""},
        {"malformed fps", {"--fps", "6o"}, "", 2, "not a whole number", ""},
        {"negative time", {"--from", "-1"}, "", 2, "negative", ""},
        {"--from after --to", {"--from", "5", "--to", "2"}, "", 2, "lies after", ""},
        {"--at past the queue", {"--at", "42"}, "", 2, "no frame lies at or after", ""},
        {"no ffmpeg", {"--video", scratch + "/v.mp4"}, "", 2, "needs ffmpeg", "/nonexistent"},
        {"video into a FIFO", {"--video", scratch + "/fifo.mp4"}, "", 2, "fifo.mp4 is not a regular file", ""},
        {"folder under a file", {"--fps", "10"}, scratch + "/a-file/frames", 1, "cannot create", ""},
        {"a file in the folder's place", {"--fps", "10"}, scratch + "/a-file", 1, "Not a directory", ""},
        {"folder not writable", {"--fps", "10"}, "/proc", 1, "cannot write /proc/audio.wav", ""},
        {"crf past 51", {"--video", scratch + "/enc.mp4", "--crf", "52"}, "", 2, "--crf '52' must lie between 0 and 51", ""},
        {"negative crf", {"--video", scratch + "/enc.mp4", "--crf", "-1"}, "", 2, "--crf '-1' is negative", ""},
        {"crf with a fraction", {"--video", scratch + "/enc.mp4", "--crf", "18.5"}, "", 2, "not a whole number", ""},
        {"unknown preset", {"--video", scratch + "/enc.mp4", "--preset", "quick"}, "", 2, "--preset 'quick' is not one of x264's presets", ""},
        {"preset in capitals", {"--video", scratch + "/enc.mp4", "--preset", "Fast"}, "", 2, "--preset 'Fast'", ""},
        {"crf without a video", {"--crf", "20"}, "", 2, "they need --video", ""},
        {"preset without a video", {"--preset", "fast"}, "", 2, "they need --video", ""},
        {"odd width", {"--effects", "gambit", "--size", "1279x720"}, "", 2, "multiples of 4", ""},
        {"even width the packets do not divide", {"--effects", "gambit", "--size", "1282x720"}, "", 2,
         "multiples of 4", ""},
        {"no height", {"--effects", "gambit", "--size", "1280"}, "", 2, "is not WIDTHxHEIGHT", ""},
        {"zero size", {"--effects", "gambit", "--size", "0x0"}, "", 2, "is not WIDTHxHEIGHT", ""},
        {"beyond 8K", {"--effects", "gambit", "--size", "7684x4320"}, "", 2, "is not WIDTHxHEIGHT", ""},
        {"words for a size", {"--effects", "gambit", "--size", "big"}, "", 2, "is not WIDTHxHEIGHT", ""},
        {"the demo's effects at another size", {"--size", "1280x720"}, "", 2,
         "starter draws at 1920x1080 only", ""},
        {"one of the demo's among ours", {"--effects", "gambit,greets", "--size", "3840x2160"}, "", 2,
         "greets draws at 1920x1080 only", ""},
        {"hud neither on nor off", {"--effects", "gambit", "--hud", "no"}, "", 2, "neither on nor off", ""},
    };
    for (const ErrorCase& c : cases) {
        std::string out = c.out.empty() ? scratch + "/out" : c.out;
        std::vector<std::string> args = {"--out", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolSetup setup;
        setup.path = c.path;
        ToolRun run = runCapture(args, setup);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(run.err.find("wrote"), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << c.name << ": " << run.err;
        if (c.out.empty()) {
            EXPECT_FALSE(fs::exists(out)) << c.name << ": the folder was made before the input was checked";
        }
        EXPECT_FALSE(fs::exists(scratch + "/enc.mp4")) << c.name << ": a video was started";
    }
    // The missing encoder is one line.
    ToolSetup noFfmpeg;
    noFfmpeg.path = "/nonexistent";
    EXPECT_EQ(lineCount(runCapture({"--out", scratch + "/out", "--video", "v.mp4"}, noFfmpeg).err), 1);
}

// An earlier capture's frames would sit beside the new ones as if they were
// one capture: the folder is refused, or with --overwrite those files (and
// only those) are removed first. A link under one of the tool's names counts
// as such a file, since writing through it would change a file elsewhere;
// removing it removes the link only.
TEST(CaptureTool, FolderWithAnEarlierCaptureIsRefusedUnlessOverwritten)
{
    NEED_DISPLAY();
    std::string out = captureScratch("earlier");
    std::string elsewhere = captureScratch("earlier-elsewhere");
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    for (const char* name : {"frame-000000.png", "frame-000007.png", "frame-1234567.png", "audio.wav"})
        writeFile(out + "/" + name, old);
    // Not the tool's: other names, and a folder under its names.
    for (const char* name : {"notes.txt", "frame-7.png", "frame-00000a.png", "audio.wav.bak"})
        writeFile(out + "/" + name, old);
    writeFile(elsewhere + "/kept.png", old);
    fs::create_symlink(elsewhere + "/kept.png", out + "/frame-000008.png");
    fs::create_directory(out + "/frame-000009.png");
    const std::vector<std::string> notTheTools = {"audio.wav.bak", "frame-00000a.png", "frame-7.png", "notes.txt"};

    ToolRun run = runCapture({"--out", out, "--fps", "10", "--to", "0.1"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(out + " holds an earlier capture (4 frames and audio.wav); --overwrite"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    EXPECT_EQ(readFile(out + "/frame-000007.png"), old) << "a refused folder was changed";
    EXPECT_EQ(readFile(out + "/audio.wav"), old) << "a refused folder was changed";

    run = runCapture({"--out", out, "--fps", "10", "--to", "0.1", "--overwrite"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected = {"audio.wav", "frame-000000.png", "frame-000001.png"};
    expected.insert(expected.begin() + 1, notTheTools.begin(), notTheTools.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(out), expected);
    EXPECT_EQ(readPng(frameFile(out, 1)).width, 1920);
    EXPECT_TRUE(readWav(out + "/audio.wav").ok);
    for (const std::string& name : notTheTools)
        EXPECT_EQ(readFile(out + "/" + name), old) << name;
    // The link went, and the file it pointed at is as it was.
    EXPECT_FALSE(fs::is_symlink(out + "/frame-000008.png"));
    EXPECT_EQ(readFile(elsewhere + "/kept.png"), old);
    EXPECT_TRUE(fs::is_directory(out + "/frame-000009.png"));
}

// A link named audio.wav is never written through, with or without
// --overwrite.
TEST(CaptureTool, LinkedSoundtrackLeavesItsTargetAlone)
{
    NEED_DISPLAY();
    std::string out = captureScratch("linked-audio");
    std::string elsewhere = captureScratch("linked-audio-elsewhere");
    const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};
    writeFile(elsewhere + "/precious", precious);
    fs::create_symlink(elsewhere + "/precious", out + "/audio.wav");

    ToolRun run = runCapture({"--out", out, "--fps", "10", "--to", "0.1"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("holds an earlier capture (audio.wav)"), std::string::npos) << run.err;
    run = runCapture({"--out", out, "--fps", "10", "--to", "0.1", "--overwrite"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(elsewhere + "/precious"), precious);
    EXPECT_FALSE(fs::is_symlink(out + "/audio.wav"));
    EXPECT_TRUE(readWav(out + "/audio.wav").ok);
}

// A frame that cannot be written stops the capture: only whole frames are
// counted, and the sound matches them.
TEST(CaptureTool, FailedFrameWriteIsNotClaimed)
{
    NEED_DISPLAY();
    std::string out = captureScratch("frame-unwritable");
    fs::create_directory(out + "/frame-000001.png");
    ToolRun run = runCapture({"--out", out, "--fps", "10", "--to", "1"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write " + out + "/frame-000001.png: Is a directory"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("wrote 1 frame "), std::string::npos) << run.err;
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"audio.wav", "frame-000000.png"}));
    EXPECT_EQ(readPng(frameFile(out, 0)).width, 1920);
    Wav wav = readWav(out + "/audio.wav");
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.interleaved.size(), (size_t)4800 * 2);
}

// Frames and sound share a disk that fills up part way: whichever file
// fails first, every file that could not be written is named, audio.wav is
// the module's sound with a header that matches it (or is gone), and the
// summary counts only what is on disk.
TEST(CaptureTool, FullDiskNamesEveryFailedFileAndTheSummaryMatchesTheDisk)
{
    NEED_DISPLAY();
    std::vector<int16_t> module = renderUndithered(songPath());
    ASSERT_FALSE(module.empty());
    struct DiskCase {
        const char* size;
        bool framesFail; // a frame does not fit before the sound runs out
    };
    // At 10 frames/s a frame of the intro's first seconds takes 1-30 kB
    // and its sound 19.2 kB.
    const DiskCase cases[] = {{"60k", true}, {"80k", true}, {"150k", false}, {"600k", false}};
    for (const DiskCase& c : cases) {
        SmallDisk disk;
        std::string why;
        if (!mountSmallDisk("full-disk-both", c.size, &disk, &why))
            GTEST_SKIP() << why;
        std::string out = disk.path + "/o";
        ToolRun run = runCapture({"--out", out, "--fps", "10", "--to", "3"});
        EXPECT_EQ(run.status, 1) << c.size << ": " << run.err;

        int64_t pngs = 0;
        for (const std::string& name : filesIn(out)) {
            if (name == "audio.wav")
                continue;
            EXPECT_EQ(out + "/" + name, frameFile(out, pngs)) << c.size;
            EXPECT_EQ(readPng(out + "/" + name).width, 1920) << c.size << ": " << name << " is not whole";
            pngs++;
        }
        if (c.framesFail) {
            EXPECT_NE(run.err.find("cannot write " + frameFile(out, pngs) + ": No space left on device"),
                      std::string::npos)
                << c.size << ": " << run.err;
        }
        std::string audioLine = "cannot write " + out + "/audio.wav: No space left on device";
        std::string summary;
        if (fs::exists(out + "/audio.wav")) {
            Wav wav = readWav(out + "/audio.wav");
            ASSERT_TRUE(wav.ok) << c.size << ": the header does not describe the data";
            ASSERT_LE(wav.interleaved.size(), module.size());
            EXPECT_TRUE(std::equal(wav.interleaved.begin(), wav.interleaved.end(), module.begin())) << c.size;
            char seconds[32];
            snprintf(seconds, sizeof seconds, "%.3f", (double)wav.interleaved.size() / 2 / 48000);
            summary = "wrote " + std::to_string(pngs) + (pngs == 1 ? " frame" : " frames") + " and " + seconds +
                      " s of audio";
            // Sound short of the frames written means audio.wav failed too.
            if (wav.interleaved.size() < (size_t)pngs * 4800 * 2) {
                EXPECT_NE(run.err.find(audioLine), std::string::npos) << c.size << ": " << run.err;
            }
        } else {
            EXPECT_NE(run.err.find(audioLine + "; removed it"), std::string::npos) << c.size << ": " << run.err;
            summary = "wrote " + std::to_string(pngs) + (pngs == 1 ? " frame" : " frames") + " and no audio";
        }
        EXPECT_NE(run.err.find(summary), std::string::npos) << c.size << ": " << run.err;
    }
}

TEST(CaptureTool, CtrlCStopsAfterTheFrameInHandWithWholeFiles)
{
    NEED_DISPLAY();
    std::string out = captureScratch("interrupt");
    std::string cwd = folderWithSong();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        freopen("/dev/null", "w", stdout);
        freopen((out + "/../interrupt.err").c_str(), "w", stderr);
        execl(captureTool().c_str(), captureTool().c_str(), "--out", out.c_str(), (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Interrupt once a few frames are out, as a person at the terminal would.
    for (int i = 0; i < 600 && !fs::exists(frameFile(out, 3)); i++)
        usleep(50000);
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);

    std::vector<std::string> names = filesIn(out);
    ASSERT_GE(names.size(), 5u);
    ASSERT_EQ(names[0], "audio.wav");
    names.erase(names.begin());
    size_t frames = names.size();
    ASSERT_LT(frames, 2517u) << "ran to the end instead of stopping";
    for (size_t i = 0; i < frames; i++) {
        EXPECT_EQ(out + "/" + names[i], frameFile(out, (int64_t)i));
        EXPECT_EQ(readPng(frameFile(out, (int64_t)i)).width, 1920) << names[i] << " is not whole";
    }
    Wav wav = readWav(out + "/audio.wav");
    ASSERT_TRUE(wav.ok);
    EXPECT_EQ(wav.interleaved.size(), frames * 800 * 2);
    std::vector<uint8_t> err = readFile(out + "/../interrupt.err");
    std::string text(err.begin(), err.end());
    EXPECT_NE(text.find("interrupted: wrote " + std::to_string(frames) + " frames"), std::string::npos) << text;
}

// ---------------------------------------------------------------------------
// Video
// ---------------------------------------------------------------------------
std::string commandOutput(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, pipe)) > 0)
        text.append(block, got);
    pclose(pipe);
    return text;
}

TEST(CaptureTool, VideoHoldsTheFramesUprightAndTheSound)
{
    NEED_DISPLAY();
    if (system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string out = captureScratch("video");
    std::string video = out + "/demo.mp4";
    ToolRun run = runCapture({"--out", out, "--fps", "10", "--from", "7", "--to", "8", "--video", video});
    ASSERT_EQ(run.status, 0) << run.err;

    std::string streams = commandOutput("ffprobe -v error -show_entries "
                                        "stream=codec_type,codec_name,width,height,nb_frames,sample_rate,channels "
                                        "-of default=nw=1 '" +
                                        video + "'");
    for (const char* line : {"codec_name=h264", "width=1920", "height=1080", "nb_frames=11", "codec_name=aac",
                             "sample_rate=48000", "channels=2"})
        EXPECT_NE(streams.find(std::string(line) + "\n"), std::string::npos) << line << " in\n" << streams;

    // The first picture of the video against the first PNG: alike, not
    // upside down.
    std::string decoded = out + "/decoded.png";
    ASSERT_EQ(system(("ffmpeg -v error -y -i '" + video + "' -frames:v 1 '" + decoded + "'").c_str()), 0);
    Rgb fromVideo = readPng(decoded);
    Rgb fromPng = readPng(frameFile(out, 0));
    ASSERT_EQ(fromVideo.width, 1920);
    ASSERT_EQ(fromVideo.height, 1080);
    double upright = 0;
    double flipped = 0;
    for (int y = 0; y < 1080; y += 2)
        for (int x = 0; x < 1920; x += 2)
            for (int c = 0; c < 3; c++) {
                upright += std::abs(fromVideo.at(x, y)[c] - fromPng.at(x, y)[c]);
                flipped += std::abs(fromVideo.at(x, y)[c] - fromPng.at(x, 1079 - y)[c]);
            }
    EXPECT_LT(upright * 3, flipped);

}

// x264 writes its settings into the stream: the rate factor as it is, and
// the preset through the settings it picks (ultrafast searches no subpixel
// motion, medium at level 7).
struct EncodingCase {
    std::vector<std::string> args;
    std::vector<std::string> settings;
    std::string size; // the video's picture, as the closing line names it
};

// --crf and --preset reach the encoder, and the closing line names the
// video, its duration and its size on disk.
TEST(CaptureTool, EncoderSettingsReachTheVideoAndTheClosingLineNamesIt)
{
    NEED_DISPLAY();
    if (system("command -v ffmpeg >/dev/null") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    const EncodingCase cases[] = {
        {{}, {"crf=18.0", "subme=7"}, "1920x1080"},
        {{"--crf", "30", "--preset", "ultrafast"}, {"crf=30.0", "subme=0"}, "1920x1080"},
        // x264 encodes 0 losslessly, at a constant quantiser of 0.
        {{"--crf=0", "--preset=veryfast"}, {"rc=cqp", "subme=2"}, "1920x1080"},
        // gambit at a size of its own: the line names that size.
        {{"--effects", "gambit", "--size", "640x360", "--hud", "off"}, {"crf=18.0"}, "640x360"},
    };
    std::string scratch = captureScratch("encoding");
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const EncodingCase& c = cases[i];
        const std::string video = scratch + "/v" + std::to_string(i) + ".mp4";
        std::vector<std::string> args = {"--out", scratch + "/f" + std::to_string(i), "--fps", "10",
                                         "--from", "7", "--to", "7.4", "--video", video};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(video);
        ToolRun run = runCapture(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<uint8_t> bytes = readFile(video);
        const std::string stream(bytes.begin(), bytes.end());
        for (const std::string& setting : c.settings)
            EXPECT_NE(stream.find(" " + setting + " "), std::string::npos) << setting;
        const std::string closing = "glimmerfall-capture: video " + video + ": 0.500 s, " + c.size + ", " +
                                    std::to_string(bytes.size()) + " bytes";
        const size_t at = run.err.rfind("\n", run.err.size() - 2);
        EXPECT_EQ(run.err.substr(at + 1, closing.size()), closing) << run.err;
    }
}

// ffmpeg exits 0 when only its trailer (the index) did not fit; the
// capture must still see that the video does not play. The video of two
// seconds takes about 64 kB.
TEST(CaptureTool, VideoCutShortByAFullDiskFailsAndIsRemoved)
{
    NEED_DISPLAY();
    if (system("command -v ffmpeg >/dev/null") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    SmallDisk disk;
    std::string why;
    if (!mountSmallDisk("video-full-disk", "32k", &disk, &why))
        GTEST_SKIP() << why;
    std::string out = captureScratch("video-full-disk-frames");
    std::string video = disk.path + "/v.mp4";
    ToolRun run = runCapture({"--out", out, "--fps", "10", "--to", "2", "--video", video});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("glimmerfall-capture: cannot write " + video + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("removed it"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(video));
    // The frames and the sound went to a disk with room and are whole.
    EXPECT_NE(run.err.find("wrote 21 frames and 2.100 s of audio"), std::string::npos) << run.err;
}

// ---------------------------------------------------------------------------
// Signals, limits and things taken away while the capture runs
// ---------------------------------------------------------------------------

// The closing line's count of frames, from "wrote N frame".
long framesClaimed(const std::string& err)
{
    size_t at = err.rfind("wrote ");
    return at == std::string::npos ? -1 : atol(err.c_str() + at + 6);
}

// What a capture that stopped early must leave: whole frames numbered from
// 0, audio.wav whose header matches its data (the sound of exactly those
// frames at fps), and a closing line that counts them.
void expectWholeFilesAndAnHonestLine(const std::string& out, const std::string& err, int fps, const char* what)
{
    std::vector<std::string> names = filesIn(out);
    ASSERT_FALSE(names.empty()) << what;
    ASSERT_EQ(names[0], "audio.wav") << what;
    size_t frames = names.size() - 1;
    for (size_t i = 0; i < frames; i++)
        EXPECT_EQ(readPng(frameFile(out, (int64_t)i)).width, 1920) << what << ": " << names[i + 1];
    Wav wav = readWav(out + "/audio.wav");
    ASSERT_TRUE(wav.ok) << what << ": the header does not describe the data";
    EXPECT_EQ(wav.interleaved.size(), frames * (48000 / fps) * 2) << what;
    EXPECT_EQ(framesClaimed(err), (long)frames) << what << ": " << err;
}

// An ffmpeg that never reads (as a real one that waits for sound): the
// capture blocks on it, and each stop signal must still end the capture
// within seconds with its files whole.
TEST(CaptureTool, StopSignalsEndACaptureThatFfmpegHolds)
{
    NEED_DISPLAY();
    std::string bin = captureScratch("stuck-ffmpeg-bin");
    FILE* script = fopen((bin + "/ffmpeg").c_str(), "w");
    ASSERT_TRUE(script);
    fputs("#!/bin/sh\nexec sleep 600\n", script);
    fclose(script);
    chmod((bin + "/ffmpeg").c_str(), 0755);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int signal : signals) {
        const char* what = strsignal(signal);
        std::string out = captureScratch("stuck-ffmpeg");
        ToolSetup setup;
        setup.path = bin + ":" + getenv("PATH");
        ToolProcess capture = startCapture({"--out", out, "--fps", "10", "--video", out + "/v.mp4"}, setup);
        // Some frames queue up; then the capture waits for ffmpeg.
        for (int i = 0; i < 600 && !fs::exists(frameFile(out, 3)); i++)
            usleep(50000);
        sleep(1);
        kill(capture.pid, signal);
        ToolRun run = waitCapture(&capture, 20);
        EXPECT_EQ(run.status, 130) << what << ": " << run.err;
        EXPECT_NE(run.err.find("interrupted: wrote"), std::string::npos) << what << ": " << run.err;
        EXPECT_NE(run.err.find("cannot write " + out + "/v.mp4: ffmpeg was ended by signal"), std::string::npos)
            << what << ": " << run.err;
        expectWholeFilesAndAnHonestLine(out, run.err, 10, what);
    }
}

// ffmpeg needs sound for every picture: past the song's end (silence) and at
// the highest frame rates, where many pictures pass before its first packet
// of sound is complete.
TEST(CaptureTool, VideoPastTheSongAndAtHighRatesFinishes)
{
    NEED_DISPLAY();
    if (system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    struct VideoCase {
        std::vector<std::string> args;
        const char* frames;
    };
    const VideoCase cases[] = {
        {{"--effects", "starter,greets,credits,plasma", "--from", "43", "--to", "43.2", "--fps", "10"}, "3"},
        {{"--effects", "plasma", "--to", "0.05", "--fps", "1000"}, "51"},
    };
    for (const VideoCase& c : cases) {
        std::string out = captureScratch("video-range");
        std::vector<std::string> args = {"--out", out, "--video", out + "/v.mp4"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolSetup setup;
        setup.timeout = 120;
        ToolRun run = runCapture(args, setup);
        ASSERT_EQ(run.status, 0) << c.args[1] << ": " << run.err;
        std::string streams = commandOutput("ffprobe -v error -show_entries stream=codec_type,nb_frames "
                                            "-of default=nw=1 '" + out + "/v.mp4'");
        EXPECT_NE(streams.find(std::string("codec_type=video\nnb_frames=") + c.frames + "\n"), std::string::npos)
            << streams;
        EXPECT_NE(streams.find("codec_type=audio"), std::string::npos) << streams;
    }
}

// A file-size limit stops the writes with EFBIG, not the process with
// SIGXFSZ: it is a full disk, said as one.
TEST(CaptureTool, FileSizeLimitIsHandledAsAFullDisk)
{
    NEED_DISPLAY();
    std::string out = captureScratch("file-size-limit");
    ToolSetup setup;
    // audio.wav grows by 19.2 kB a frame at 10 frames/s: it hits the limit
    // within the first seconds, the frames (1-30 kB) do not.
    setup.fileSizeLimit = 100000;
    ToolRun run = runCapture({"--out", out, "--fps", "10", "--to", "10"}, setup);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write " + out + "/audio.wav: File too large"), std::string::npos) << run.err;
    Wav wav = readWav(out + "/audio.wav");
    ASSERT_TRUE(wav.ok) << "the header does not describe the data";
    EXPECT_GT(wav.interleaved.size(), 0u);
    size_t frames = filesIn(out).size() - 1;
    EXPECT_EQ(framesClaimed(run.err), (long)frames) << run.err;
    char seconds[32];
    snprintf(seconds, sizeof seconds, "%.3f s of audio", (double)wav.interleaved.size() / 2 / 48000);
    EXPECT_NE(run.err.find(seconds), std::string::npos) << run.err;
}

// With standard error closed, audio.wav must not take its descriptor and
// receive the warnings (here: no song to play).
TEST(CaptureTool, ClosedStandardErrorLeavesTheSoundtrackAlone)
{
    NEED_DISPLAY();
    std::string out = captureScratch("closed-stderr");
    ToolSetup setup;
    setup.cwd = captureScratch("closed-stderr-no-song");
    setup.closeStderr = true;
    ToolRun run = runCapture({"--out", out, "--fps", "10", "--to", "0.2"}, setup);
    EXPECT_EQ(run.status, 0);
    Wav wav = readWav(out + "/audio.wav");
    ASSERT_TRUE(wav.ok) << "audio.wav holds more than its header says";
    EXPECT_EQ(wav.interleaved.size(), (size_t)3 * 4800 * 2);
}

// The closing line counts what is on disk at the end, whatever was taken
// away while the capture ran.
TEST(CaptureTool, ClosingLineCountsWhatIsStillOnDisk)
{
    NEED_DISPLAY();
    struct TakenCase {
        const char* what;
        const char* removed; // under the output folder; "" for the folder
        const char* line;    // a line the capture must print
        const char* claims;  // in the closing line
    };
    const TakenCase cases[] = {
        {"audio.wav removed", "/audio.wav", "audio.wav was removed or replaced during the capture", "and no audio"},
        {"the folder removed", "", "are no longer in", "wrote 0 frames and no audio"},
    };
    for (const TakenCase& c : cases) {
        std::string out = captureScratch("taken-away");
        ToolProcess capture = startCapture({"--out", out, "--fps", "10", "--to", "30"});
        for (int i = 0; i < 600 && !fs::exists(frameFile(out, 3)); i++)
            usleep(50000);
        // Taken away at once: moved aside, then removed. Removed in place,
        // a folder could get a new frame between remove_all's listing and
        // its rmdir, and stay.
        std::error_code ignored;
        const std::string taken = out + c.removed, aside = captureScratch("taken-aside") + "/gone";
        fs::rename(taken, aside, ignored);
        ASSERT_FALSE(ignored) << c.what << ": " << ignored.message();
        fs::remove_all(aside, ignored);
        usleep(300000);
        kill(capture.pid, SIGINT);
        ToolRun run = waitCapture(&capture, 60);
        EXPECT_NE(run.status, 0) << c.what;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.claims), std::string::npos) << c.what << ": " << run.err;
        if (*c.removed) {
            EXPECT_EQ(framesClaimed(run.err), (long)filesIn(out).size()) << c.what << ": " << run.err;
        }
    }
}

// A picture written whose push to ffmpeg then fails is on disk, and counted.
TEST(CaptureTool, FrameWrittenBeforeFfmpegFailedIsCounted)
{
    NEED_DISPLAY();
    std::string bin = captureScratch("failing-ffmpeg-bin");
    FILE* script = fopen((bin + "/ffmpeg").c_str(), "w");
    ASSERT_TRUE(script);
    fputs("#!/bin/sh\nexit 1\n", script);
    fclose(script);
    chmod((bin + "/ffmpeg").c_str(), 0755);
    std::string out = captureScratch("failing-ffmpeg");
    ToolSetup setup;
    setup.path = bin + ":" + getenv("PATH");
    setup.timeout = 120;
    ToolRun run = runCapture({"--out", out, "--fps", "10", "--to", "20", "--video", out + "/v.mp4"}, setup);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("ffmpeg stopped taking"), std::string::npos) << run.err;
    expectWholeFilesAndAnHonestLine(out, run.err, 10, "ffmpeg failed");
}

// ffmpeg would replace whatever --video names: a song, an earlier video, the
// capture's own frames. Refused before any frame, with the file untouched.
TEST(CaptureTool, VideoPathThatWouldDestroyAFileIsRefused)
{
    NEED_DISPLAY();
    std::string scratch = captureScratch("video-paths");
    std::string out = scratch + "/out";
    fs::create_directory(out);
    const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};
    for (const char* name : {"/song.mptm", "/old.mp4", "/target", "/out/notes.txt"})
        writeFile(scratch + name, precious);
    fs::create_symlink(scratch + "/target", scratch + "/link.mp4");
    struct PathCase {
        std::string video;
        int status;
        std::string says;
    };
    const PathCase cases[] = {
        {scratch + "/song.mptm", 2, "song.mptm does not end in .mp4"},
        {out + "/frame-000003.png", 2, "does not end in .mp4"},
        {out + "/audio.wav", 2, "does not end in .mp4"},
        {scratch + "/old.mp4", 2, "old.mp4 exists; --overwrite replaces it"},
        {scratch + "/link.mp4", 2, "link.mp4 is a symbolic link"},
        {scratch + "/missing/v.mp4", 1, "cannot write " + scratch + "/missing/v.mp4: No such file or directory"},
    };
    for (const PathCase& c : cases) {
        ToolRun run = runCapture({"--out", out, "--fps", "10", "--to", "0.5", "--video", c.video});
        EXPECT_EQ(run.status, c.status) << c.video << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.video << ": " << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_EQ(filesIn(out), std::vector<std::string>{"notes.txt"}) << c.video << ": a frame was written";
    }
    for (const char* name : {"/song.mptm", "/old.mp4", "/target"})
        EXPECT_EQ(readFile(scratch + name), precious) << name;
}

// ---------------------------------------------------------------------------
// gambit at other sizes, and without its overlay
// ---------------------------------------------------------------------------

// gambit's frame at `time` without input, rendered here as the effect
// renders it (lit, on its scripted flight) at width x height: RGB rows top
// first, as a PNG holds them.
std::vector<uint8_t> gambitReference(float time, int width, int height)
{
    GambitScene scene = makeGambitScene(GAMBIT_SEGMENTS);
    placeGambit(&scene, time);
    GambitSteering steering = gambitSteering();
    const PointerMove still = {0, 0, 0, 0};
    CameraView view = steerGambit(&steering, time, GAMBIT_LENGTH, still, 0, width, height);
    LitFrame lit = makeLitFrame(width, height);
    std::vector<uint8_t> rows((size_t)width * height * 3), flipped(rows.size());
    renderGambitLit(&scene, &view, pixelKernels(simdPath()), &lit, rows.data());
    freeLitFrame(&lit);
    freeGambitScene(&scene);
    const size_t row = (size_t)width * 3;
    for (int y = 0; y < height; y++)
        std::copy_n(rows.data() + (size_t)y * row, row, flipped.data() + (size_t)(height - 1 - y) * row);
    return flipped;
}

// A 3840 x 2160 frame is the effect's render at that size, byte for byte;
// it traces four rays where 1920 x 1080 traces one, each
// through the centre of its own pixel: its 2 x 2 boxes averaged give the
// 1920 x 1080 frame but where an edge, a shadow's rim or a reflection's
// falls inside a box. Measured at 2 s: a mean difference of 0.55 levels,
// 1.1 % of the channels more than 16 levels apart; the bounds leave about
// three times that.
TEST(CaptureTool, GambitAt4KBoxDownscalesToTheFullHdFrame)
{
    NEED_DISPLAY();
    Rgb frames[2];
    const char* sizes[2] = {"3840x2160", "1920x1080"};
    for (int k = 0; k < 2; k++) {
        std::string out = captureScratch(std::string("gambit-") + sizes[k]);
        ToolRun run = runCapture(
            {"--out", out, "--effects", "gambit", "--fps", "1", "--at", "2", "--size", sizes[k], "--hud", "off"});
        ASSERT_EQ(run.status, 0) << run.err;
        frames[k] = readPng(frameFile(out, 2));
    }
    ASSERT_EQ(frames[0].width, 3840);
    ASSERT_EQ(frames[0].height, 2160);
    ASSERT_EQ(frames[1].width, 1920);
    ASSERT_EQ(frames[1].height, 1080);
    EXPECT_TRUE(frames[0].pixels == gambitReference(2, 3840, 2160)) << "not 3840 x 2160 rays of the same view";
    double sum = 0;
    long far = 0;
    for (int y = 0; y < 1080; y++)
        for (int x = 0; x < 1920; x++)
            for (int c = 0; c < 3; c++) {
                const int box = frames[0].at(2 * x, 2 * y)[c] + frames[0].at(2 * x + 1, 2 * y)[c] +
                                frames[0].at(2 * x, 2 * y + 1)[c] + frames[0].at(2 * x + 1, 2 * y + 1)[c];
                const int difference = std::abs((box + 2) / 4 - frames[1].at(x, y)[c]);
                sum += difference;
                far += difference > 16;
            }
    const double channels = 1920.0 * 1080 * 3;
    EXPECT_LT(sum / channels, 1.5);
    EXPECT_LT(far / channels, 0.03);
}

// --hud off leaves the three overlay lines out and nothing else: the frame
// is the overlaid one outside the lines' boxes, and inside them has none of
// their near-white glyphs or black boxes, at 1280 x 720 as at 1920 x 1080.
TEST(CaptureTool, HudOffLeavesTheOverlayOutAndNothingElse)
{
    NEED_DISPLAY();
    for (const char* size : {"1280x720", "1920x1080"}) {
        SCOPED_TRACE(size);
        Rgb frames[2];
        const char* huds[2] = {"on", "off"};
        for (int k = 0; k < 2; k++) {
            std::string out = captureScratch(std::string("hud-") + huds[k] + "-" + size);
            ToolRun run = runCapture(
                {"--out", out, "--effects", "gambit", "--fps", "1", "--at", "1", "--size", size, "--hud", huds[k]});
            ASSERT_EQ(run.status, 0) << run.err;
            frames[k] = readPng(frameFile(out, 1));
        }
        const Rgb& on = frames[0];
        const Rgb& off = frames[1];
        ASSERT_EQ(off.width, on.width);
        ASSERT_EQ(off.height, on.height);
        // The longest line, "triangles: 116240", is 17 glyphs from column 8;
        // the lines stand on rows 8, 28 and 48 from the bottom.
        const int right = 8 + 17 * 9, top = on.height - (48 + 15);
        long outside = 0, glyphs[2] = {0, 0}, black[2] = {0, 0};
        for (int y = 0; y < on.height; y++)
            for (int x = 0; x < on.width; x++) {
                const bool corner = x < right && y >= top;
                const uint8_t *a = on.at(x, y), *b = off.at(x, y);
                if (!corner) {
                    outside += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
                    continue;
                }
                for (int k = 0; k < 2; k++) {
                    const uint8_t* p = frames[k].at(x, y);
                    glyphs[k] += p[0] == 252 && p[1] == 252 && p[2] == 252;
                    black[k] += p[0] == 0 && p[1] == 0 && p[2] == 0;
                }
            }
        EXPECT_EQ(outside, 0);
        EXPECT_GT(glyphs[0], 39 * 10) << "the overlay's glyphs where it stands";
        EXPECT_GT(black[0], 3 * 9 * 15) << "the boxes around its glyphs";
        EXPECT_EQ(glyphs[1], 0);
        EXPECT_EQ(black[1], 0);
    }
}

} // namespace
