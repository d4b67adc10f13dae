// The live player's command line and window title, apart from any window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main2.h"
#include "play/options.h"
#include "play/title.h"

namespace {

struct GoodArguments {
    std::vector<const char*> args;
    std::vector<Effect*> effects;
    bool loop;
    int width, height;
};

TEST(PlayOptions, ParsesWhatItIsGiven)
{
    const GoodArguments cases[] = {
        {{}, {&starter, &greets, &credits}, false, 0, 0},
        {{"--effects", "chessgame"}, {&chessgame}, false, 0, 0},
        {{"--effects=plasma,inthespotlight,plasma", "--loop"}, {&plasma, &inthespotlight, &plasma}, true, 0, 0},
        {{"--window", "960x540", "--effects", "greets"}, {&greets}, false, 960, 540},
        {{"--window=1x16384"}, {&starter, &greets, &credits}, false, 1, 16384},
        {{"--effects", "plasma", "--effects", "greets"}, {&greets}, false, 0, 0},
    };
    for (const GoodArguments& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args[0]);
        PlayOptions options;
        std::string error;
        ASSERT_EQ(parsePlayOptions((int)c.args.size(), c.args.data(), &options, &error), 0) << error;
        EXPECT_EQ(options.effects, c.effects);
        EXPECT_EQ(options.loop, c.loop);
        EXPECT_EQ(options.width, c.width);
        EXPECT_EQ(options.height, c.height);
    }
}

// ---------------------------------------------------------------------------
// Title
// ---------------------------------------------------------------------------
struct Tick {
    const Effect* front;
    double now;
    const char* title; // null: unchanged
};

TEST(PlayTitle, NamesTheEffectAtOnceAndItsFrameRateOnceASecond)
{
    const Tick ticks[] = {
        {&plasma, 10.0, "glimmerfall-play: plasma"},
        {&plasma, 10.25, nullptr},
        {&plasma, 10.5, nullptr},
        {&plasma, 10.75, nullptr},
        {&plasma, 11.0, nullptr}, // one second exactly: no figure yet
        // five frames in 1.25 s
        {&plasma, 11.25, "glimmerfall-play: plasma, 4 fps"},
        {&plasma, 11.5, nullptr},
        // the frame that retires the last effect of the list
        {nullptr, 11.6, nullptr},
        {&greets, 11.7, "glimmerfall-play: greets"},
        {&greets, 12.0, nullptr},
        {&greets, 12.8, "glimmerfall-play: greets, 1 fps"},
    };
    TitleCounter counter;
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.now);
        std::string title;
        int changed = titleTick(&counter, t.front, t.now, &title);
        EXPECT_EQ(changed, t.title != nullptr);
        if (t.title) {
            EXPECT_EQ(title, t.title);
        }
    }
}

} // namespace
