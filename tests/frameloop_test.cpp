#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effect_library.h"
#include "frameloop.h"
#include "globals.h"
#include "main2.h"
#include "support/guards.h"
#include "support/scripted_loop.h"

namespace {

// ---------------------------------------------------------------------------
// Fade step
// ---------------------------------------------------------------------------
struct FadeCase {
    const char* name;
    float fall;
    std::vector<float> cmul;
    int fallZeroFrame; // 1-based frame after which fall is 0
};

TEST(FadeStep, SequencesAreBitExact)
{
    const FadeCase cases[] = {
        {"one cue", 1,
         {0.5f, 0.25f, 0.125f, 0.0625f, 0.515625f, 0.7578125f, 0.87890625f, 0.939453125f, 0.9697265625f, 1.0f},
         5},
        {"two cues", 2,
         {0.0f, -0.5f, -0.75f, -0.875f, -0.9375f, 0.015625f, 0.5078125f, 0.75390625f, 0.876953125f, 0.9384765625f,
          0.96923828125f, 1.0f},
         6},
    };
    for (const FadeCase& c : cases) {
        float fall = c.fall;
        float cmul = 1;
        for (size_t frame = 0; frame < c.cmul.size(); frame++) {
            fadeStep(&fall, &cmul);
            EXPECT_EQ(cmul, c.cmul[frame]) << c.name << " frame " << frame + 1;
            if ((int)frame + 1 < c.fallZeroFrame)
                EXPECT_GT(fall, 0) << c.name << " frame " << frame + 1;
            else
                EXPECT_EQ(fall, 0) << c.name << " frame " << frame + 1;
        }
        fadeStep(&fall, &cmul);
        EXPECT_EQ(cmul, 1.0f) << c.name << " stays at 1";
    }
}

// ---------------------------------------------------------------------------
// Frame loop on a scripted clock
// ---------------------------------------------------------------------------
std::vector<std::string>* drawn;

std::vector<EffectFrame> frames; // every call of effectA and effectB

void effectA(EffectFrame f)
{
    frames.push_back(f);
    drawn->push_back("A@" + std::to_string(f.time));
}

void effectB(EffectFrame f)
{
    frames.push_back(f);
    drawn->push_back("B@" + std::to_string(f.time));
}

// Each presented frame: what was drawn into it, or "-" for nothing.
void logDrawn(ScriptedLoop* loop)
{
    std::string frame;
    for (const std::string& d : *drawn)
        frame += d;
    ((std::vector<std::string>*)loop->user)->push_back(frame.empty() ? "-" : frame);
    drawn->clear();
}

struct Script : ScriptedLoop {
    Script(const Script&) = delete; // user points at its own log
    std::vector<std::string> log; // per presented frame: what was drawn
    Script()
    {
        presented = logDrawn;
        user = &log;
    }
};

struct LoopRun {
    int status;
    std::string out;
};

// The queue of the run in progress, for a retired hook.
vector* runningQueue;

LoopRun run(std::vector<Effect*> effects, Script* script, float startTime, const EffectHost* host = nullptr,
            uint8_t* fb = nullptr, int (*retired)(void*) = nullptr)
{
    frames.clear();
    std::vector<std::string> calls;
    drawn = &calls;
    vector queue;
    vector_init(&queue);
    for (Effect* e : effects)
        vector_add(&queue, e);
    FrameLoopIO io = scriptedLoopIO(script, host);
    io.retired = retired;
    runningQueue = &queue;
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    int status = runFrameLoop(&queue, fb, startTime, &io, out);
    fclose(out);
    LoopRun result = {status, std::string(text, size)};
    free(text);
    vector_free(&queue);
    return result;
}

const char* closing = "greetings to brannoc and HALVORIA :^)\nbye! :> \n ";

TEST(FrameLoop, SwitchesOnlyAfterMoreThanTheLengthWithOneClearedFrame)
{
    Effect a = {1.0f, effectA};
    Effect b = {0.5f, effectB};
    Script script;
    script.readings = {0.5f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};
    LoopRun r = run({&a, &b}, &script, 0.0f);

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, closing);
    const std::vector<std::string> expected = {
        "A@0.500000", "A@1.000000", // exactly the length: still drawn
        "-",                        // first reading past it: the switch frame
        "B@0.250000", "B@0.500000", "-", // B began at 1.25
    };
    EXPECT_EQ(script.log, expected);
    // The last iteration clears and ends without presenting.
    EXPECT_EQ(script.clears, script.frames + 1);
}

Effect looped = {1.0f, effectA};

// A retired hook that queues the effect again, as the player's loop does,
// and asks for it at once or not.
int queueAgainAtOnce(void*)
{
    if (vector_total(runningQueue) == 0)
        vector_add(runningQueue, &looped);
    return 1;
}

int queueAgainLater(void*)
{
    queueAgainAtOnce(nullptr);
    return 0;
}

// With a retired hook that asks for it, the frame that retires an effect
// draws the next at its time 0 instead of nothing; without, it stays empty.
TEST(FrameLoop, ARetiredHookCanHaveTheNextEffectDrawnInTheSameFrame)
{
    const struct {
        const char* name;
        int (*hook)(void*);
        std::vector<std::string> log;
    } cases[] = {
        {"at once", queueAgainAtOnce, {"A@0.500000", "A@1.000000", "A@0.000000", "A@0.500000", "A@0.000000"}},
        {"later", queueAgainLater, {"A@0.500000", "A@1.000000", "-", "A@0.500000", "-"}},
    };
    for (const auto& c : cases) {
        Script script;
        script.readings = {0.5f, 1.0f, 1.25f, 1.75f, 2.5f};
        script.closeAtFrame = 5;
        LoopRun r = run({&looped}, &script, 0.0f, nullptr, nullptr, c.hook);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(script.log, c.log) << c.name;
    }
}

TEST(FrameLoop, EmptyQueuePrintsTheGreetingAtOnce)
{
    Script script;
    Restore<float> restoreFall(&fall), restoreBrightness(&cmul);
    fall = 1;
    LoopRun r = run({}, &script, 0.0f);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, closing);
    EXPECT_EQ(script.frames, 0);
    EXPECT_EQ(script.clears, 1);
    EXPECT_EQ(fall, 0.5f); // exactly one fade step ran
}

TEST(FrameLoop, EscapeEndsWithMinusOneAndNoGreeting)
{
    Effect a = {10.0f, effectA};
    Script script;
    script.readings = {0.1f, 0.2f, 0.3f, 0.4f};
    script.escapeAtFrame = 2;
    LoopRun r = run({&a}, &script, 0.0f);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(script.frames, 2); // the Escape frame is not presented
}

TEST(FrameLoop, ClosingTheWindowEndsWithZeroAndNoGreeting)
{
    Effect a = {10.0f, effectA};
    Script script;
    script.readings = {0.1f, 0.2f, 0.3f, 0.4f};
    script.closeAtFrame = 3;
    LoopRun r = run({&a}, &script, 0.0f);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(script.frames, 3);
}

TEST(FrameLoop, FirstEffectCountsFromTheStartUpReading)
{
    Effect a = {1.0f, effectA};
    Script script;
    script.readings = {10.25f, 11.5f};
    LoopRun r = run({&a}, &script, 10.0f);
    const std::vector<std::string> expected = {"A@0.250000", "-"};
    EXPECT_EQ(script.log, expected);
    EXPECT_EQ(r.out, closing);
}

// Each call carries the front effect's own length, the loop's image and the
// host of the loop's platform table, whichever effect is in front.
TEST(FrameLoop, EveryCallCarriesItsEffectsLengthTheImageAndTheHost)
{
    Effect a = {1.0f, effectA};
    Effect b = {0.5f, effectB};
    const EffectHost host = {640, 360, nullptr, nullptr, 640, 360, true};
    uint8_t image[3] = {};
    Script script;
    script.readings = {0.5f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};
    run({&a, &b}, &script, 0.0f, &host, image);
    ASSERT_EQ(frames.size(), 4u);
    const float lengths[] = {1.0f, 1.0f, 0.5f, 0.5f};
    for (size_t i = 0; i < frames.size(); i++) {
        EXPECT_EQ(frames[i].length, lengths[i]) << "call " << i;
        EXPECT_EQ(frames[i].fb, image) << "call " << i;
        EXPECT_EQ(frames[i].host, &host) << "call " << i;
    }
}

TEST(EffectLibrary, RecordsAndTheirLengths)
{
    const struct {
        const char* name;
        float length;
    } library[] = {{"starter", 25.4f},    {"greets", 10.0f},     {"credits", 6.5f}, {"starfield3d", 5.0f},
                   {"inthespotlight", 20.0f}, {"chessgame", 1000.0f}, {"plasma", 5.0f},
                   {"gambit", 20.0f}};
    for (const auto& entry : library) {
        Effect* e = findEffect(entry.name);
        ASSERT_NE(e, nullptr) << entry.name;
        EXPECT_EQ(e->length, entry.length) << entry.name;
        EXPECT_NE(e->func, nullptr) << entry.name;
    }
    EXPECT_EQ(findEffect("nonsense"), nullptr);
}

// The demo's queue, front first, as --effects would spell it.
TEST(EffectLibrary, DefaultTimelineIsStarterGreetsCredits)
{
    const std::vector<Effect*> expected = {findEffect("starter"), findEffect("greets"), findEffect("credits")};
    EXPECT_EQ(defaultTimeline(), expected);
    EXPECT_EQ(defaultTimelineText(), "starter,greets,credits");
}

} // namespace
