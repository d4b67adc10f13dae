// The live player's command line, apart from any window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect_library.h"
#include "main2.h"
#include "play/options.h"

namespace {

struct GoodArguments {
    std::vector<const char*> args;
    // Compared as pointers, element by element, so order and repeats count: plasma,
    // inthespotlight, plasma must stay three entries.
    std::vector<Effect*> effects;
    bool loop;
    // Both are 0 when the row has no --window.
    int width, height;
    // Rows that leave out the last two members expect vsync on and a cap of 0, the result when
    // neither option is given.
    bool vsync = true;
    int fpsCap = 0;
};

// A value may follow its option as the next argument or after an equals sign. When an option is
// repeated the last one wins: plasma and then greets leaves greets alone, and --no-vsync followed
// by --vsync leaves vsync on.
TEST(PlayOptions, ParsesWhatItIsGiven)
{
    const GoodArguments cases[] = {
        {{}, {findEffect("starter"), findEffect("greets"), findEffect("credits")}, false, 0, 0},
        {{"--effects", "chessgame"}, {findEffect("chessgame")}, false, 0, 0},
        {{"--effects=plasma,inthespotlight,plasma", "--loop"}, {findEffect("plasma"), findEffect("inthespotlight"), findEffect("plasma")}, true, 0, 0},
        {{"--window", "960x540", "--effects", "greets"}, {findEffect("greets")}, false, 960, 540},
        {{"--window=1x2160"}, {findEffect("starter"), findEffect("greets"), findEffect("credits")}, false, 1, 2160},
        {{"--window", "3840x1"}, {findEffect("starter"), findEffect("greets"), findEffect("credits")}, false, 3840, 1},
        {{"--effects", "plasma", "--effects", "greets"}, {findEffect("greets")}, false, 0, 0},
        {{"--no-vsync", "--effects", "greets"}, {findEffect("greets")}, false, 0, 0, false},
        {{"--no-vsync", "--vsync", "--effects", "greets"}, {findEffect("greets")}, false, 0, 0, true},
        {{"--fps-cap", "1", "--effects", "greets"}, {findEffect("greets")}, false, 0, 0, true, 1},
        {{"--fps-cap=1000", "--no-vsync", "--effects", "greets"}, {findEffect("greets")}, false, 0, 0, false, 1000},
    };
    for (const GoodArguments& c : cases) {
        std::string shown;
        for (const char* arg : c.args)
            shown += std::string(arg) + " ";
        SCOPED_TRACE(c.args.empty() ? "no arguments" : shown);
        PlayOptions options;
        std::string error;
        // The arguments start at the first option, with no program name before them. In the first
        // row the count is 0 and data() may be null, so the pointer must not be read.
        ASSERT_EQ(parsePlayOptions((int)c.args.size(), c.args.data(), &options, &error), 0) << error;
        EXPECT_EQ(options.effects, c.effects);
        EXPECT_EQ(options.loop, c.loop);
        EXPECT_EQ(options.width, c.width);
        EXPECT_EQ(options.height, c.height);
        EXPECT_EQ(options.vsync, c.vsync);
        EXPECT_EQ(options.fpsCap, c.fpsCap);
    }
}

// --scale takes a decimal from a quarter to one; anything else is refused
// with the option named, before any window opens.
TEST(PlayOptions, ScaleTakesAQuarterToOne)
{
    // Both ends are inclusive, with 0.24 and 1.01 just outside. The row 0.5x needs the whole text
    // to be a number, and nan needs care because it compares false with either bound, so a test
    // for too small or too large alone would let it in.
    const struct {
        const char* value;
        bool good;
        double scale;
    } cases[] = {
        {"0.25", true, 0.25}, {"0.5", true, 0.5},    {"1", true, 1},       {"1.0", true, 1},
        {"0.24", false, 0},   {"1.01", false, 0},    {"0", false, 0},      {"-0.5", false, 0},
        {"", false, 0},       {"half", false, 0},    {"0.5x", false, 0},   {"nan", false, 0},
        {"1e-1", false, 0},   {"inf", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--scale '") + c.value + "'");
        const char* args[] = {"--scale", c.value};
        PlayOptions options;
        std::string error;
        const int status = parsePlayOptions(2, args, &options, &error);
        if (!c.good) {
            // A refusal is status 2 with a message that stays on one line.
            EXPECT_EQ(status, 2);
            EXPECT_NE(error.find("--scale"), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(status, 0) << error;
        // Exact comparison works because 0.25, 0.5 and 1 have exact binary forms.
        EXPECT_EQ(options.scale, c.scale);
    }
    PlayOptions options;
    std::string error;
    ASSERT_EQ(parsePlayOptions(0, nullptr, &options, &error), 0);
    EXPECT_EQ(options.scale, 1) << "the whole window without --scale";
}

} // namespace
