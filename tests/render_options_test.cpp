// The render command's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/args.h"
#include "render/options.h"

namespace {

// Runs parseRenderOptions on argument lists and checks either the options it fills in or the
// one-line error it gives. The lists hold no program name, and the parser returns 0 on success and
// USAGE_STATUS on a refusal. The tables of good and bad lines start each case with fresh
// RenderOptions, so a field no argument sets shows its default. This function joins a list with
// spaces to label the case in a failure message.
std::string joined(const std::vector<const char*>& args)
{
    std::string s;
    for (const char* a : args)
        s += std::string(s.empty() ? "" : " ") + a;
    return s;
}

// What a command line should parse to. eyeX stands for the whole eye point and is 0 when no view
// is given. threads is 0 when --threads is absent; the option itself refuses 0, so the two cannot
// be confused.
struct GoodArguments {
    std::vector<const char*> args;
    int width, height;
    bool hasView;
    double eyeX, fov;
    RenderLight light;
    int threads;
    bool watertight;
};

TEST(RenderOptions, ParsesWhatItIsGiven)
{
    // A value may follow its option as the next argument or after an equals sign, and options may
    // stand before, between or after the file names. The value -1.5,2,3 starts with a dash yet
    // still belongs to --eye, while after -- even -model.obj is a file name. 4x16384 has its
    // height right at the upper limit.
    const GoodArguments cases[] = {
        {{"m.obj", "o.png"}, 1920, 1080, false, 0, 40, LIGHT_ABOVE_FRONT, 0, true},
        {{"--size", "960x540", "m.obj", "o.png"}, 960, 540, false, 0, 40, LIGHT_ABOVE_FRONT, 0, true},
        {{"m.obj", "--size=4x16384", "o.png"}, 4, 16384, false, 0, 40, LIGHT_ABOVE_FRONT, 0, true},
        {{"m.obj", "o.png", "--eye", "-1.5,2,3", "--look=0,0,0", "--fov", "60"}, 1920, 1080, true, -1.5, 60,
         LIGHT_ABOVE_FRONT, 0, true},
        {{"m.obj", "o.png", "--headlight", "--threads", "3"}, 1920, 1080, false, 0, 40, LIGHT_HEAD, 3, true},
        {{"m.obj", "o.png", "--light", "1,20,-3", "--watertight", "off"}, 1920, 1080, false, 0, 40, LIGHT_AT, 0,
         false},
        {{"--", "-model.obj", "o.png"}, 1920, 1080, false, 0, 40, LIGHT_ABOVE_FRONT, 0, true},
    };
    for (const GoodArguments& c : cases) {
        SCOPED_TRACE(joined(c.args));
        RenderOptions o;
        std::string error;
        ASSERT_EQ(parseRenderOptions((int)c.args.size(), c.args.data(), &o, &error), 0) << error;
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.height, c.height);
        EXPECT_EQ(o.hasView, c.hasView);
        // Exact comparison works because -1.5 has an exact binary form.
        EXPECT_EQ(o.eye[0], c.eyeX);
        EXPECT_EQ(o.fovDegrees, c.fov);
        EXPECT_EQ(o.light, c.light);
        EXPECT_EQ(o.threads, c.threads);
        EXPECT_EQ(o.watertight, c.watertight);
        EXPECT_FALSE(o.help || o.version);
    }
}

TEST(RenderOptions, NamesTheModelAndThePictureInOrder)
{
    // The 30 belongs to --fov and must not be taken for a file name, which would make it the
    // picture and b.png an extra argument.
    const std::vector<const char*> args = {"--headlight", "a.obj", "--fov", "30", "b.png"};
    RenderOptions o;
    std::string error;
    ASSERT_EQ(parseRenderOptions((int)args.size(), args.data(), &o, &error), 0) << error;
    EXPECT_EQ(o.model, "a.obj");
    EXPECT_EQ(o.out, "b.png");
    // Without --look the point stays zero.
    EXPECT_EQ(o.look[0], 0);
}

TEST(RenderOptions, HelpAndVersionNeedNothingElse)
{
    // Neither list names a model or a picture, which any other command line must do. The second
    // shows that --version still counts after another option.
    const std::vector<const char*> help = {"--help"}, version = {"--size", "960x540", "--version"};
    RenderOptions o;
    std::string error;
    ASSERT_EQ(parseRenderOptions(1, help.data(), &o, &error), 0);
    EXPECT_TRUE(o.help);
    ASSERT_EQ(parseRenderOptions(3, version.data(), &o, &error), 0);
    EXPECT_TRUE(o.version);
}

// A command line to refuse and the whole message expected for it, compared word for word.
struct BadArguments {
    std::vector<const char*> args;
    const char* error;
};

TEST(RenderOptions, RefusesWithOneLine)
{
    // Sizes must be in range and multiples of 4: 1082 leaves 2 over, while 0 and 16388 = 4 * 4097
    // divide evenly and are refused for their range. Eye and look are compared as numbers, so 3
    // and 3.0 make the same point. An empty part, as in 0,,0, is reported as an empty number and
    // not skipped. 1e5 is refused here although model files may use exponents.
    const BadArguments cases[] = {
        {{}, "MODEL.obj and OUT.png are required"},
        {{"m.obj"}, "OUT.png is required"},
        {{"m.obj", "o.png", "extra"}, "unexpected argument 'extra' after MODEL.obj and OUT.png"},
        {{"m.obj", "o.png", "--zoom", "2"}, "unknown option '--zoom'"},
        {{"m.obj", "o.png", "--size"}, "--size needs a value"},
        {{"m.obj", "o.png", "--size", "1921x1080"}, "--size '1921x1080' must be multiples of 4 in width and height"},
        {{"m.obj", "o.png", "--size", "1920x1082"}, "--size '1920x1082' must be multiples of 4 in width and height"},
        {{"m.obj", "o.png", "--size", "0x0"}, "--size '0x0' is not WIDTHxHEIGHT from 1x1 to 16384x16384 pixels"},
        {{"m.obj", "o.png", "--size", "16388x4"}, "--size '16388x4' is not WIDTHxHEIGHT from 1x1 to 16384x16384 pixels"},
        {{"m.obj", "o.png", "--eye", "1,2,3"}, "--eye needs --look"},
        {{"m.obj", "o.png", "--look", "1,2,3"}, "--look needs --eye"},
        {{"m.obj", "o.png", "--eye", "1,2,3", "--look", "1,2,3.0"}, "--eye and --look are the same point"},
        {{"m.obj", "o.png", "--eye", "1,2", "--look", "0,0,0"}, "--eye '1,2' is not three numbers X,Y,Z"},
        {{"m.obj", "o.png", "--eye", "1,2,3,4", "--look", "0,0,0"}, "--eye '1,2,3,4' is not three numbers X,Y,Z"},
        {{"m.obj", "o.png", "--eye", "1,nan,3", "--look", "0,0,0"}, "--eye 'nan' is not a number"},
        {{"m.obj", "o.png", "--eye", "1,2,3", "--look", "0,,0"}, "--look '' is not a number"},
        {{"m.obj", "o.png", "--light", "1,2,1e5"}, "--light '1e5' is not a number"},
        {{"m.obj", "o.png", "--light", "1,2,3", "--headlight"}, "--light and --headlight cannot be combined"},
        {{"m.obj", "o.png", "--fov", "180"}, "--fov '180' must lie between 1 and 179"},
        {{"m.obj", "o.png", "--fov", "0.5"}, "--fov '0.5' must lie between 1 and 179"},
        {{"m.obj", "o.png", "--threads", "0"}, "--threads '0' must lie between 1 and 4096"},
        {{"m.obj", "o.png", "--watertight", "yes"}, "--watertight 'yes' is not on or off"},
        {{"m.obj", "o.png", "--headlight=on"}, "--headlight takes no value"},
    };
    for (const BadArguments& c : cases) {
        SCOPED_TRACE(joined(c.args));
        RenderOptions o;
        std::string error;
        // For the empty list the count is 0 and data() may be null, so the parser must go by the
        // count.
        EXPECT_EQ(parseRenderOptions((int)c.args.size(), c.args.data(), &o, &error), USAGE_STATUS);
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
