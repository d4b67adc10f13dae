/*
 * Checks how a capture is planned, from the command line to the names of the files written.
 * parseCaptureOptions turns arguments into CaptureOptions, and planCapture combines these with the
 * timeline's length in frames to choose a range or single picks. The functions between times and
 * frame numbers are tested apart, since the plan depends on their rounding. The last tests cover
 * the progress and closing lines. Cases are mostly tables of inputs with known answers, and
 * refusals are matched by a part of their message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/options.h"
#include "capture/plan.h"
#include "capture/progress.h"
#include "effect_library.h"
#include "main2.h"

namespace {

// The arguments carry no program name in front and no null pointer at the end, so the parser has
// to go by the count alone. The result is 0 when the line is accepted and 2 when it is refused.
int parse(std::vector<const char*> args, CaptureOptions* options, std::string* error)
{
    return parseCaptureOptions((int)args.size(), args.data(), options, error);
}

// ---------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------
TEST(CaptureOptions, DefaultsAndEveryOption)
{
    CaptureOptions o;
    std::string error;
    ASSERT_EQ(parse({"--out", "dir"}, &o, &error), 0) << error;
    EXPECT_EQ(o.out, "dir");
    // Effects are compared by address, so findEffect must return the same pointer each time it is
    // given the same name.
    EXPECT_EQ(o.effects, (std::vector<Effect*>{findEffect("starter"), findEffect("greets"), findEffect("credits")}));
    EXPECT_EQ(o.fps, 60);
    EXPECT_FALSE(o.hasFrom);
    EXPECT_FALSE(o.hasTo);
    EXPECT_TRUE(o.at.empty());
    EXPECT_TRUE(o.video.empty());
    EXPECT_FALSE(o.overwrite);

    // Mixes the "--name=value" and "--name value" forms. An effect named twice is kept twice, in
    // the order given, and "20." counts as a number.
    ASSERT_EQ(parse({"--out=a/b", "--effects", "inthespotlight,plasma,inthespotlight", "--fps=25", "--from", "1.5",
                     "--to", "20.", "--video", "x.mp4", "--overwrite"},
                    &o, &error),
              0)
        << error;
    EXPECT_EQ(o.out, "a/b");
    EXPECT_EQ(o.effects, (std::vector<Effect*>{findEffect("inthespotlight"), findEffect("plasma"), findEffect("inthespotlight")}));
    EXPECT_EQ(o.fps, 25);
    EXPECT_TRUE(o.hasFrom);
    EXPECT_EQ(o.from, 1.5);
    EXPECT_TRUE(o.hasTo);
    EXPECT_EQ(o.to, 20.0);
    EXPECT_EQ(o.video, "x.mp4");
    EXPECT_TRUE(o.overwrite);

    // The same options object still holds --to and --video from the line before, which cannot be
    // combined with --at, so the parser must start afresh. The times stay in the order given;
    // sorting is left to planCapture.
    ASSERT_EQ(parse({"--at", "19.9", "--out", "d", "--at", "0", "--at", ".5"}, &o, &error), 0) << error;
    EXPECT_EQ(o.at, (std::vector<double>{19.9, 0, 0.5}));
}

struct BadCase {
    std::vector<const char*> args;
    const char* reason; // a part of the message
};

TEST(CaptureOptions, BadInputIsRefusedWithItsReason)
{
    // Effect names are matched with their case. Times take plain decimals only: no sign, exponent,
    // nan or inf, and a lone "." is no number. The long --fps value does not fit in 64 bits and
    // must still be reported as out of range instead of wrapping round.
    const BadCase cases[] = {
        {{"--out", "d", "--effects", "starter,nosuch"}, "no effect is named 'nosuch'"},
        {{"--out", "d", "--effects", "starter,,greets"}, "no effect is named ''"},
        {{"--out", "d", "--effects", "Starter"}, "no effect is named 'Starter'"},
        {{"--out", "d", "--fps", "abc"}, "not a whole number"},
        {{"--out", "d", "--fps", "12.5"}, "not a whole number"},
        {{"--out", "d", "--fps", "-5"}, "negative"},
        {{"--out", "d", "--fps", "0"}, "between 1 and"},
        {{"--out", "d", "--fps", "99999999999999999999"}, "between 1 and"},
        {{"--out", "d", "--from", "x"}, "--from 'x' is not a number"},
        {{"--out", "d", "--from", "-1"}, "--from '-1' is negative"},
        {{"--out", "d", "--to", "-0.5"}, "--to '-0.5' is negative"},
        {{"--out", "d", "--at", "1.2.3"}, "not a number"},
        {{"--out", "d", "--at", "1e3"}, "not a number"},
        {{"--out", "d", "--at", "nan"}, "not a number"},
        {{"--out", "d", "--at", "inf"}, "not a number"},
        {{"--out", "d", "--at", ""}, "not a number"},
        {{"--out", "d", "--at", "."}, "not a number"},
        {{"--out", "d", "--at", "+3"}, "not a number"},
        {{"--out", "d", "--from", "5", "--to", "2"}, "--from 5 s lies after --to 2 s"},
        {{"--out", "d", "--at", "1", "--to", "2"}, "cannot be combined"},
        {{"--out", "d", "--at", "1", "--video", "v.mp4"}, "cannot be combined"},
        {{"--effects", "starter"}, "--out DIR is required"},
        {{"--out", ""}, "--out needs a folder"},
        {{"--out", "d", "--fps"}, "--fps needs a value"},
        {{"--out", "d", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--out", "d", "extra"}, "unknown option 'extra'"},
    };
    for (const BadCase& c : cases) {
        CaptureOptions o;
        std::string error;
        std::string line;
        for (const char* arg : c.args)
            line += std::string(arg) + " ";
        EXPECT_EQ(parse(c.args, &o, &error), 2) << line;
        EXPECT_NE(error.find(c.reason), std::string::npos) << line << "-> " << error;
    }
}

TEST(CaptureOptions, UnknownEffectListsEveryValidName)
{
    CaptureOptions o;
    std::string error;
    ASSERT_EQ(parse({"--out", "d", "--effects", "nosuch"}, &o, &error), 2);
    for (const char* name : {"starter", "greets", "credits", "starfield3d", "inthespotlight", "chessgame", "plasma",
                             "gambit"})
        EXPECT_NE(error.find(name), std::string::npos) << name << " missing from: " << error;
}

// ---------------------------------------------------------------------------
// Frames and their times
// ---------------------------------------------------------------------------
struct TimeCase {
    // The same time rounded both ways: 2.05 s at 10 fps is frame 20.5, so 21 at or after and 20 at
    // or before. When a time falls on a frame, both must give that frame.
    double seconds;
    int fps;
    int64_t atOrAfter;
    int64_t atOrBefore;
};

TEST(CapturePlan, FramesAtOrAroundATime)
{
    // Times such as 25.3 have no exact binary form, so a product with the frame rate may land a
    // hair beside the whole number. Rounding it up or down as it stands could then miss by one
    // frame.
    const TimeCase cases[] = {
        {0, 60, 0, 0},
        {25.3, 60, 1518, 1518}, // 1518 / 60 is 25.3 exactly
        {25.3, 10, 253, 253},
        {19.9, 10, 199, 199},
        {0.01, 60, 1, 0},
        {2.05, 10, 21, 20},
        {7.0 / 3, 3, 7, 7},
        {41.95, 60, 2517, 2517},
    };
    for (const TimeCase& c : cases) {
        EXPECT_EQ(firstFrameAtOrAfter(c.seconds, c.fps), c.atOrAfter) << c.seconds << " s at " << c.fps;
        EXPECT_EQ(lastFrameAtOrBefore(c.seconds, c.fps), c.atOrBefore) << c.seconds << " s at " << c.fps;
    }
    // Frame times come from the frame number alone, with no running sum.
    EXPECT_EQ(frameTime(1518, 60), 25.3f);
    EXPECT_EQ(frameTime(2000000, 60), (float)(2000000.0 / 60));
    // Sample positions round down: frame 1 at 7 fps is 48000 / 7 = 6857.14, so 6857.
    EXPECT_EQ(frameSample(61, 10), 292800);
    EXPECT_EQ(frameSample(1, 7), 6857);
}

struct LengthCase {
    const char* name;
    std::vector<Effect*> effects;
    int fps;
    int64_t frames;
};

// Known answers from the loop's rule: an effect still draws when exactly its
// length has passed, the next frame removes it and shows nothing.
TEST(CapturePlan, QueueLengthInFramesCountsSwitchFrames)
{
    // The next effect's time starts at the switch frame, which itself shows nothing. That is why
    // the second plasma draws five frames, 7 to 11, where the first draws six, 0 to 5. The length
    // is the last switch frame plus one.
    const LengthCase cases[] = {
        // 0..25 intro, 26 switch, 27..36 greets, 37 switch, 38..43 credits, 44 switch
        {"default queue at 1 fps", {findEffect("starter"), findEffect("greets"), findEffect("credits")}, 1, 45},
        // 0..50 drawn, 51 switch
        {"plasma at 10 fps", {findEffect("plasma")}, 10, 52},
        // 0..5, 6 switch, 7..11, 12 switch
        {"plasma twice at 1 fps", {findEffect("plasma"), findEffect("plasma")}, 1, 13},
        {"nothing queued", {}, 60, 0},
    };
    for (const LengthCase& c : cases)
        EXPECT_EQ(timelineFrames(c.effects, c.fps), c.frames) << c.name;
}

// total is the timeline's length in frames, so the last valid frame is total - 1. With ok false
// the plan must be refused, and the remaining fields are not looked at.
struct PlanCase {
    const char* name;
    std::vector<const char*> args;
    int64_t total;
    bool ok;
    int64_t first, last;
    std::vector<int64_t> picks;
};

TEST(CapturePlan, WhichFramesAreWritten)
{
    // Start times and picks round up, end times round down. At 10 fps, --to 3.05 ends at frame 30,
    // while --at 1.01 becomes 11. Both 4.95 and 5 become 50 and count once. Between 1.01 and 1.09
    // the range would run from 11 to 10, so it holds no frame and is refused.
    const PlanCase cases[] = {
        {"everything", {}, 100, true, 0, 99, {}},
        {"a range", {"--fps", "10", "--from", "2", "--to", "3.05"}, 100, true, 20, 30, {}},
        {"--to past the end", {"--fps", "10", "--to", "50"}, 100, true, 0, 99, {}},
        {"--from on the last frame", {"--fps", "10", "--from", "9.9"}, 100, true, 99, 99, {}},
        {"picks sorted, twice counted once", {"--fps", "10", "--at", "5", "--at", "1.01", "--at", "4.95"}, 100, true,
         11, 50, {11, 50}},
        {"--at past the end", {"--fps", "10", "--at", "10"}, 100, false, 0, 0, {}},
        {"--from past the end", {"--fps", "10", "--from", "10"}, 100, false, 0, 0, {}},
        {"no frame between", {"--fps", "10", "--from", "1.01", "--to", "1.09"}, 100, false, 0, 0, {}},
    };
    for (const PlanCase& c : cases) {
        std::vector<const char*> args = {"--out", "d"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        CaptureOptions o;
        std::string error;
        ASSERT_EQ(parse(args, &o, &error), 0) << c.name << ": " << error;
        CapturePlan plan;
        ASSERT_EQ(planCapture(o, c.total, &plan, &error), c.ok ? 1 : 0) << c.name;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(plan.first, c.first) << c.name;
        EXPECT_EQ(plan.last, c.last) << c.name;
        EXPECT_EQ(plan.picks, c.picks) << c.name;
    }
}

TEST(CapturePlan, FileNamesCountFromTheFirstFrameOrCarryTheFrameNumber)
{
    CapturePlan range;
    range.total = 100;
    range.first = 20;
    range.last = 30;
    EXPECT_FALSE(isWritten(range, 19));
    EXPECT_TRUE(isWritten(range, 20));
    EXPECT_TRUE(isWritten(range, 30));
    EXPECT_FALSE(isWritten(range, 31));
    // In a range the files are numbered from its first frame, so frame 20 becomes file 0 and the
    // sequence has no gap at the start.
    EXPECT_EQ(frameFileName(fileNumber(range, 20)), "frame-000000.png");
    EXPECT_EQ(frameFileName(fileNumber(range, 30)), "frame-000010.png");

    CapturePlan picks = range;
    // With picks set, lying between first and last is no longer enough: frame 24 is not written.
    // Files then keep the timeline's frame number, 25 and not 5.
    picks.picks = {20, 25, 30};
    EXPECT_TRUE(isWritten(picks, 25));
    EXPECT_FALSE(isWritten(picks, 24));
    EXPECT_EQ(frameFileName(fileNumber(picks, 25)), "frame-000025.png");
    // Six digits is the least width, not a limit; a longer number is written in full.
    EXPECT_EQ(frameFileName(1234567), "frame-1234567.png");
}

TEST(CaptureProgress, BarRateAndTimeLeft)
{
    // A quarter done fills 5 of the bar's 20 places. 250 frames in 20 s make 12.5 a second, so the
    // 750 left need 60 s. With no frame made yet there is no rate, and the time left shows as
    // dashes.
    std::string line = progressLine(250, 1000, 20.0);
    EXPECT_EQ(line, "[#####...............]  250/1000 frames  12.5 frames/s  1:00 left");
    EXPECT_NE(progressLine(0, 10, 0).find("--:-- left"), std::string::npos);
}

// The closing line says only what is on disk: no audio once audio.wav is gone.
TEST(CaptureProgress, SummarySaysWhatWasWritten)
{
    EXPECT_EQ(summaryLine(1, 0.1, "out", 2, 4.0),
              "wrote 1 frame and 0.100 s of audio to out; made 2 frames in 4.0 s (0.50 frames/s)");
    // A negative audio length stands for no audio. Zero elapsed seconds must print a rate of 0.00
    // and not divide by zero.
    EXPECT_EQ(summaryLine(3, -1, "out", 3, 0), "wrote 3 frames and no audio to out; made 3 frames in 0.0 s (0.00 frames/s)");
}

} // namespace
