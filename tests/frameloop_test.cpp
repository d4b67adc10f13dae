#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frameloop.h"
#include "globals.h"
#include "main2.h"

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

void effectA(float seconds, uint8_t*)
{
    drawn->push_back("A@" + std::to_string(seconds));
}

void effectB(float seconds, uint8_t*)
{
    drawn->push_back("B@" + std::to_string(seconds));
}

struct Script {
    std::vector<float> readings;
    size_t next = 0;
    int frames = 0;  // swaps
    int clears = 0;
    int escapeAtFrame = -1;
    int closeAtFrame = -1;
    std::vector<std::string> log; // per presented frame: what was drawn
};

int scriptShouldClose(void* ctx)
{
    Script* s = (Script*)ctx;
    return s->closeAtFrame >= 0 && s->frames >= s->closeAtFrame;
}

float scriptClock(void* ctx)
{
    Script* s = (Script*)ctx;
    return s->readings.at(s->next++);
}

void scriptClear(void* ctx)
{
    ((Script*)ctx)->clears++;
}

int scriptEscape(void* ctx)
{
    Script* s = (Script*)ctx;
    return s->escapeAtFrame >= 0 && s->frames >= s->escapeAtFrame;
}

void scriptNothing(void*)
{
}

void scriptSwap(void* ctx)
{
    Script* s = (Script*)ctx;
    s->frames++;
    std::string frame;
    for (const std::string& d : *drawn)
        frame += d;
    s->log.push_back(frame.empty() ? "-" : frame);
    drawn->clear();
}

struct LoopRun {
    int status;
    std::string out;
};

LoopRun run(std::vector<Effect*> effects, Script* script, float startTime)
{
    std::vector<std::string> calls;
    drawn = &calls;
    vector queue;
    vector_init(&queue);
    for (Effect* e : effects)
        vector_add(&queue, e);
    FrameLoopIO io = {};
    io.ctx = script;
    io.shouldClose = scriptShouldClose;
    io.clock = scriptClock;
    io.clear = scriptClear;
    io.escapePressed = scriptEscape;
    io.reportError = scriptNothing;
    io.swap = scriptSwap;
    io.poll = scriptNothing;
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    int status = runFrameLoop(&queue, nullptr, startTime, &io, out);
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

TEST(FrameLoop, EmptyQueuePrintsTheGreetingAtOnce)
{
    Script script;
    float before = cmul;
    fall = 1;
    LoopRun r = run({}, &script, 0.0f);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, closing);
    EXPECT_EQ(script.frames, 0);
    EXPECT_EQ(script.clears, 1);
    EXPECT_EQ(fall, 0.5f); // exactly one fade step ran
    fall = 0;
    cmul = before;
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

} // namespace
