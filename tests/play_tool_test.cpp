// The live player run as a person runs it: its command line, every effect of
// the library in a real window, lists in order and looping, the ways out,
// and the ray-traced image scaled to a smaller window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "effects/chess.h"
#include "libfont.h"
#include "play/help.h"
#include "support/capture_support.h"
#include "support/display.h"
#include "support/gl_window.h"
#include "support/play_support.h"
#include "support/x11_windows.h"

namespace {

// The player's window on the display, watched through X11 and driven by
// xdotool.
#define NEED_PLAYER_DISPLAY()                                                                                      \
    do {                                                                                                           \
        NEED_DISPLAY();                                                                                            \
        SKIP_UNLESS(haveX11(), "no X11 connection to watch the player's window");                                  \
        NEED_XDOTOOL();                                                                                            \
    } while (0)

// Small, so llvmpipe draws the overlay effects quickly on two cores.
const char* const SMALL = "320x180";

const char* const GREETING = "greetings to brannoc and HALVORIA :^)\nbye! :> \n ";

int lines(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

bool tapEscape()
{
    return system("xdotool key Escape >/dev/null 2>&1") == 0;
}

// Waits for the player to end, reading its title every 50 ms, and returns
// the effects it named, each once per run of it.
std::vector<std::string> effectsNamedUntil(PlayerProcess* player, unsigned long window, size_t stopAfter,
                                           double seconds)
{
    std::vector<std::string> named;
    auto start = std::chrono::steady_clock::now();
    while (playerRunning(player) && named.size() < stopAfter &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        std::string effect = effectInTitle(windowTitle(window));
        if (!effect.empty() && (named.empty() || named.back() != effect))
            named.push_back(effect);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return named;
}

// ---------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------
struct BadArguments {
    std::vector<std::string> args;
    const char* says;
};

TEST(PlayTool, BadArgumentsExitTwoWithOneLine)
{
    const BadArguments cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"song.mptm"}, "unknown option 'song.mptm'"},
        {{"--effects"}, "--effects needs a value"},
        {{"--effects", "chess"}, "no effect is named 'chess'; the effects are: starter, greets,"},
        {{"--effects=plasma,,greets"}, "no effect is named ''"},
        {{"--effects", "plasma,"}, "no effect is named ''"},
        {{"--window", "960"}, "--window '960' is not WIDTHxHEIGHT"},
        {{"--window", "0x540"}, "--window '0x540'"},
        {{"--window", "960x540x2"}, "--window '960x540x2'"},
        {{"--window", "99999x540"}, "--window '99999x540'"},
        {{"--window", "16384x16384"}, "--window '16384x16384' is not WIDTHxHEIGHT from 1x1 to 3840x2160"},
        {{"--window", "3841x2160"}, "--window '3841x2160'"},
        {{"--window", "3840x2161"}, "--window '3840x2161'"},
        {{"--window", "-960x540"}, "--window '-960x540'"},
        {{"--loop=yes"}, "--loop takes no value"},
        {{"--effects", "plasma", "--window"}, "--window needs a value"},
        {{"--fps-cap", "0"}, "--fps-cap '0'"},
        {{"--fps-cap", "1001"}, "--fps-cap '1001'"},
        {{"--fps-cap", "30fps"}, "--fps-cap '30fps'"},
        {{"--fps-cap", "-5"}, "--fps-cap '-5'"},
        {{"--fps-cap"}, "--fps-cap needs a value"},
        {{"--no-vsync=1"}, "--no-vsync takes no value"},
        {{"--scale", "2"}, "--scale '2'"},
        {{"--scale", "0.1"}, "--scale '0.1'"},
        {{"--scale=half"}, "--scale 'half'"},
        {{"--scale"}, "--scale needs a value"},
    };
    for (const BadArguments& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += arg + " ";
        SCOPED_TRACE(shown);
        PlayerProcess player = startPlayer("bad-arguments", c.args);
        EXPECT_EQ(waitPlayer(&player, 30), 2);
        std::string err = playerErr(player);
        EXPECT_EQ(lines(err), 1) << err;
        EXPECT_EQ(err.rfind("glimmerfall-play: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(playerOut(player), "");
    }
}

// One parser for both tools: the capture tool refuses a name in the same
// words.
TEST(PlayTool, UnknownEffectIsRefusedInTheCaptureToolsWords)
{
    PlayerProcess player = startPlayer("unknown-effect", {"--effects", "starter,chess"});
    ASSERT_EQ(waitPlayer(&player, 30), 2);
    std::string err = playerErr(player);
    size_t from = err.find("no effect is named");
    size_t to = err.find(" (");
    ASSERT_NE(from, std::string::npos) << err;
    std::string reason = err.substr(from, to - from);

    ToolRun capture = runCapture({"--out", captureScratch("unknown-effect"), "--effects", "starter,chess"});
    EXPECT_EQ(capture.status, 2);
    EXPECT_NE(capture.err.find(reason), std::string::npos) << capture.err << "\nwant: " << reason;
}

TEST(PlayTool, ListPrintsTheLibraryWithLengths)
{
    PlayerProcess player = startPlayer("list", {"--list"});
    ASSERT_EQ(waitPlayer(&player, 30), 0);
    // Each effect on a line of its own, in library order: its name, its
    // length and what a viewer sees.
    const char* lines[] = {"starter            25.4 s  the intro", "greets               10 s  seven greeting lines",
                           "credits             6.5 s  the credits", "starfield3d           5 s  a regular grid of stars",
                           "inthespotlight       20 s  ray traced", "chessgame          1000 s  ray traced, an empty scene",
                           "plasma                5 s  draws nothing", "gambit               20 s  ray traced: a lit chess game"};
    std::vector<std::string> got;
    std::istringstream out(playerOut(player));
    for (std::string line; std::getline(out, line);)
        got.push_back(line);
    ASSERT_EQ(got.size(), sizeof lines / sizeof lines[0]);
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i].compare(0, strlen(lines[i]), lines[i]), 0) << got[i];
}

TEST(PlayTool, HelpNamesEveryOption)
{
    PlayerProcess player = startPlayer("help", {"--help"});
    ASSERT_EQ(waitPlayer(&player, 30), 0);
    std::string out = playerOut(player);
    for (const char* option : {"--effects LIST", "--loop", "--window WxH", "--vsync", "--no-vsync", "--fps-cap N", "--list", "--help",
                               "inthespotlight"})
        EXPECT_NE(out.find(option), std::string::npos) << option;
}

// ---------------------------------------------------------------------------
// Effects in a real window
// ---------------------------------------------------------------------------
class EveryEffect : public testing::TestWithParam<const char*> {};

// A second of frames of the effect, then a tap of Escape ends the player
// with the demo's status and nothing on standard output.
TEST_P(EveryEffect, StartsRunsAndEndsOnAnEscapeTap)
{
    NEED_PLAYER_DISPLAY();
    std::string name = GetParam();
    PlayerProcess player = startPlayer("effect-" + name, {"--effects", name, "--window", SMALL});
    unsigned long window = playerWindow(&player, 60);
    ASSERT_NE(window, 0u) << playerErr(player);
    EXPECT_TRUE(waitForFigure(window, name, 60)) << "title: " << windowTitle(window);
    EXPECT_TRUE(playerRunning(&player)) << "ended early: " << playerErr(player);
    ASSERT_TRUE(tapEscape());
    EXPECT_EQ(waitPlayer(&player, 30), 255) << playerErr(player);
    EXPECT_EQ(playerOut(player), "");
}

INSTANTIATE_TEST_SUITE_P(Library, EveryEffect,
                         testing::Values("starter", "greets", "credits", "starfield3d", "inthespotlight", "chessgame",
                                         "plasma", "gambit"));

TEST(PlayTool, ListOfTwoRunsInOrderThenEnds)
{
    NEED_PLAYER_DISPLAY();
    PlayerProcess player = startPlayer("two-in-order", {"--effects", "starfield3d,plasma", "--window", SMALL});
    unsigned long window = playerWindow(&player, 60);
    ASSERT_NE(window, 0u) << playerErr(player);
    std::vector<std::string> named = effectsNamedUntil(&player, window, 3, 90);
    EXPECT_EQ(named, (std::vector<std::string>{"starfield3d", "plasma"}));
    EXPECT_EQ(waitPlayer(&player, 30), 0) << playerErr(player);
    EXPECT_EQ(playerOut(player), GREETING);
}

TEST(PlayTool, LoopStartsTheListAgain)
{
    NEED_PLAYER_DISPLAY();
    PlayerProcess player = startPlayer("loop", {"--effects", "starfield3d,plasma", "--loop", "--window", SMALL});
    unsigned long window = playerWindow(&player, 60);
    ASSERT_NE(window, 0u) << playerErr(player);
    std::vector<std::string> named = effectsNamedUntil(&player, window, 3, 90);
    EXPECT_EQ(named, (std::vector<std::string>{"starfield3d", "plasma", "starfield3d"}));
    EXPECT_TRUE(playerRunning(&player));
    ASSERT_TRUE(tapEscape());
    EXPECT_EQ(waitPlayer(&player, 30), 255) << playerErr(player);
    EXPECT_EQ(playerOut(player), "") << "the loop printed the closing texts";
}

// The frame-rate figure of a player title, or -1 when it shows none.
double figureInTitle(const std::string& title)
{
    size_t comma = title.rfind(", ");
    double fps = -1;
    if (comma == std::string::npos || sscanf(title.c_str() + comma, ", %lf fps", &fps) != 1)
        return -1;
    return fps;
}

// Still text capped at 4 frames a second shows at most 4 a second (one
// frame more in a figure taken over just over a second), where it would
// otherwise draw as fast as it can.
TEST(PlayTool, FpsCapHoldsTheFrameRate)
{
    NEED_PLAYER_DISPLAY();
    PlayerProcess player =
        startPlayer("fps-cap", {"--effects", "greets", "--loop", "--no-vsync", "--fps-cap", "4", "--window", SMALL});
    unsigned long window = playerWindow(&player, 60);
    ASSERT_NE(window, 0u) << playerErr(player);
    ASSERT_TRUE(waitForFigure(window, "greets", 60));
    for (int look = 0; look < 3; look++) {
        const double fps = figureInTitle(windowTitle(window));
        EXPECT_GT(fps, 1.0) << windowTitle(window);
        EXPECT_LE(fps, 5.0) << windowTitle(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
    ASSERT_TRUE(tapEscape());
    EXPECT_EQ(waitPlayer(&player, 30), 255) << playerErr(player);
}

// ---------------------------------------------------------------------------
// The window keys: H's help panel and F's fullscreen
// ---------------------------------------------------------------------------

// Whether the window shows panel pixel for pixel in its top-left corner.
bool showsHelp(const ScreenPicture& picture, const HelpPanel& panel)
{
    if (picture.width < HELP_MARGIN + panel.width || picture.height < HELP_MARGIN + panel.height)
        return false;
    for (int y = 0; y < panel.height; y++)
        for (int x = 0; x < panel.width; x++) {
            const uint8_t* shown = picture.at(HELP_MARGIN + x, HELP_MARGIN + y);
            const uint8_t* drawn = &panel.rgb[((size_t)(panel.height - 1 - y) * panel.width + x) * 3];
            if (shown[0] != drawn[0] || shown[1] != drawn[1] || shown[2] != drawn[2])
                return false;
        }
    return true;
}

// Taps key in the focused player window and waits up to five seconds for
// what the window shows to satisfy `wanted`.
template <typename Look>
bool tapAndWaitFor(unsigned long window, const char* key, Look wanted)
{
    if (system((std::string("xdotool key ") + key + " >/dev/null 2>&1").c_str()) != 0)
        return false;
    for (int tries = 0; tries < 50; tries++) {
        if (wanted(grabWindow(window)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(PlayTool, HShowsTheHelpPanelAndHidesItAgain)
{
    NEED_PLAYER_DISPLAY();
    const HelpPanel panel = helpPanel();
    PlayerProcess player = startPlayer("help-panel", {"--effects", "greets", "--loop", "--window", "640x360"});
    unsigned long window = playerWindow(&player, 60);
    ASSERT_NE(window, 0u) << playerErr(player);
    ASSERT_TRUE(waitForFigure(window, "greets", 60));
    focusWindow(window);
    EXPECT_FALSE(showsHelp(grabWindow(window), panel)) << "the help showed before H";
    for (int press = 1; press <= 3; press++) {
        const bool wanted = press % 2 == 1;
        EXPECT_TRUE(tapAndWaitFor(window, "h", [&](const ScreenPicture& p) { return showsHelp(p, panel) == wanted; }))
            << "press " << press << " of H";
    }
    ASSERT_TRUE(tapEscape());
    EXPECT_EQ(waitPlayer(&player, 30), 255) << playerErr(player);
}

TEST(PlayTool, FGoesFullscreenAndBackToTheWindow)
{
    NEED_PLAYER_DISPLAY();
    const int fullWidth = screenWidth();
    PlayerProcess player = startPlayer("fullscreen", {"--effects", "greets", "--loop", "--window", "640x360"});
    unsigned long window = playerWindow(&player, 60);
    ASSERT_NE(window, 0u) << playerErr(player);
    ASSERT_TRUE(waitForFigure(window, "greets", 60));
    focusWindow(window);
    auto width = [](int w) { return [w](const ScreenPicture& p) { return p.width == w; }; };
    EXPECT_TRUE(tapAndWaitFor(window, "f", width(fullWidth))) << grabWindow(window).width;
    EXPECT_TRUE(tapAndWaitFor(window, "f", width(640))) << grabWindow(window).width;
    ASSERT_TRUE(tapEscape());
    EXPECT_EQ(waitPlayer(&player, 30), 255) << playerErr(player);
}

TEST(PlayTool, ClosingTheWindowEndsWithZero)
{
    NEED_PLAYER_DISPLAY();
    PlayerProcess player = startPlayer("close", {"--effects", "chessgame", "--window", SMALL});
    unsigned long window = playerWindow(&player, 60);
    ASSERT_NE(window, 0u) << playerErr(player);
    ASSERT_TRUE(waitForFigure(window, "chessgame", 60));
    askToClose(window);
    EXPECT_EQ(waitPlayer(&player, 30), 0) << playerErr(player);
    EXPECT_EQ(playerOut(player), "");
}

// ---------------------------------------------------------------------------
// Steering the chess view through the X server
// ---------------------------------------------------------------------------

// The rows of the chess overlay's three vector lines (raster heights 1, 3 and
// 7 of 100 in a 1080-row window, the 8 x 13 font reaching 11 rows above its
// baseline), below the frame-rate line, and the columns they can reach.
const int VECTOR_ROWS = 90;
const int VECTOR_COLUMNS = 420;

// The vector lines of a view of yaw h and pitch v as this process draws
// them in its own 1920 x 1080 window: rows bottom first, RGB.
std::vector<uint8_t> vectorLinesOf(float h, float v)
{
    startFrame();
    overlayProjection();
    ViewFrame view = viewFrame(h, sinf(v), cosf(v));
    camera.lookat = view.lookat;
    camera.up = view.up;
    drawVectorLines(view.right);
    Picture p = readBackBuffer();
    std::vector<uint8_t> rows;
    for (int y = 0; y < VECTOR_ROWS; y++)
        for (int x = 0; x < VECTOR_COLUMNS; x++)
            rows.insert(rows.end(), p.at(x, y), p.at(x, y) + 3);
    return rows;
}

// The same rows of another window as the screen shows them.
std::vector<uint8_t> vectorLinesShown(unsigned long window)
{
    ScreenPicture p = grabWindow(window);
    std::vector<uint8_t> rows;
    if (p.width < VECTOR_COLUMNS || p.height < VECTOR_ROWS)
        return rows;
    for (int y = 0; y < VECTOR_ROWS; y++)
        for (int x = 0; x < VECTOR_COLUMNS; x++)
            rows.insert(rows.end(), p.at(x, p.height - 1 - y), p.at(x, p.height - 1 - y) + 3);
    return rows;
}

// Waits up to `seconds` for the window to show the lines.
bool showsLines(unsigned long window, const std::vector<uint8_t>& lines, double seconds)
{
    for (int i = 0; i < seconds * 10; i++) {
        if (vectorLinesShown(window) == lines)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The player's own window, focus and frame loop: still until the pointer
// moves, then turned by 0.005 radians a unit of motion, and still again.
TEST(PlayTool, ChessViewTurnsWithThePointerAndOnlyThen)
{
    NEED_PLAYER_DISPLAY();
    NEED_GL_WINDOW();
    float h = 0, v = 0, sv, cv;
    std::vector<uint8_t> still = vectorLinesOf(h, v);
    mouseLook(960 + 100, 540 - 40, 960, 540, &h, &v, &sv, &cv);
    std::vector<uint8_t> turned = vectorLinesOf(h, v);
    ASSERT_NE(still, turned);

    PlayerProcess player = startPlayer("chess-steered", {"--effects", "chessgame", "--window", "1920x1080"});
    unsigned long window = playerWindow(&player, 60);
    ASSERT_NE(window, 0u) << playerErr(player);
    ASSERT_TRUE(waitForFigure(window, "chessgame", 60));
    // No window holds the focus, as on a display without a window manager.
    focusWindow(0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(showsLines(window, still, 2)) << "the view moved before the pointer did";
    focusWindow(window);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(showsLines(window, still, 2)) << "taking the focus moved the view";

    std::string move = "xdotool mousemove --window " + std::to_string(window) + " 1060 500 >/dev/null 2>&1";
    ASSERT_EQ(system(move.c_str()), 0);
    EXPECT_TRUE(showsLines(window, turned, 10)) << "100 right and 40 up did not turn the view by 0.5 and 0.2";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(showsLines(window, turned, 2)) << "the view went on turning";

    ASSERT_TRUE(tapEscape());
    EXPECT_EQ(waitPlayer(&player, 30), 255);
}

// ---------------------------------------------------------------------------
// The ray-traced image in a window of half the size
// ---------------------------------------------------------------------------
struct RedBox {
    int pixels = 0;
    double column = 0; // mean column of the red pixels
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

// The spotlight's ball is the only red in the picture.
RedBox redBox(const ScreenPicture& p)
{
    RedBox box;
    double columns = 0;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            const uint8_t* c = p.at(x, y);
            if (c[0] >= 60 && c[0] > 2 * c[1] && c[0] > 2 * c[2]) {
                box.pixels++;
                columns += x;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    box.column = box.pixels ? columns / box.pixels : -1;
    return box;
}

// The ball sits on the camera's axis, so the whole image scaled into the
// window puts it at the window's centre column; a corner of the image would
// put it at the right edge. Seen from 1 + t units it is 0.4 / (1 + t) of the
// image plane wide (1920 pixels a unit) and high (1080 / 0.625 pixels a
// unit): wider than high by 1920 * 0.625 / 1080 = 1.11, at any scale that
// keeps the image's proportions.
TEST(PlayTool, WindowShowsTheWholeRayTracedImageScaled)
{
    NEED_PLAYER_DISPLAY();
    PlayerProcess player =
        startPlayer("window-scaled", {"--effects", "inthespotlight", "--loop", "--window", "960x540"});
    unsigned long window = playerWindow(&player, 60);
    ASSERT_NE(window, 0u) << playerErr(player);
    ASSERT_TRUE(waitForFigure(window, "inthespotlight", 60));

    // The ball bounces out of the picture at times, for longer at low frame
    // rates: wait for it whole.
    ScreenPicture picture;
    RedBox ball;
    for (int tries = 0; tries < 400; tries++) {
        picture = grabWindow(window);
        ASSERT_EQ(picture.width, 960);
        ASSERT_EQ(picture.height, 540);
        ball = redBox(picture);
        if (ball.pixels > 100 && ball.top > 0 && ball.bottom < picture.height - 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(tapEscape());
    EXPECT_EQ(waitPlayer(&player, 30), 255);

    ASSERT_GT(ball.pixels, 100) << "the ball never showed whole";
    EXPECT_NEAR(ball.column, 480, 3);
    EXPECT_NEAR((ball.left + ball.right) / 2.0, 480, 3);
    double aspect = (double)(ball.right - ball.left + 1) / (ball.bottom - ball.top + 1);
    EXPECT_NEAR(aspect, 1920 * 0.625 / 1080, 0.12) << ball.right - ball.left + 1 << " x " << ball.bottom - ball.top + 1;
}

// ---------------------------------------------------------------------------
// The demo's effects in windows of other sizes and shapes
// ---------------------------------------------------------------------------

// The columns holding ink (any channel at or above threshold) in
// [x0, x1) x [y0, y1) of an RGB picture, rows top first.
struct Columns {
    int left = 1 << 30, right = -1;
};
template <typename Picture>
Columns inkColumns(const Picture& p, int x0, int y0, int x1, int y1, int threshold)
{
    Columns c;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t* px = p.at(x, y);
            if (px[0] >= threshold || px[1] >= threshold || px[2] >= threshold) {
                c.left = std::min(c.left, x);
                c.right = std::max(c.right, x);
            }
        }
    return c;
}

// The greetings only bob up and down, so the columns their ink spans are
// the same in every frame: in the player's window they are the capture's
// 1920 x 1080 frame's columns scaled into the fitted box, and the bars
// beside or above it stay black. (Before, windows smaller than 1920 x 1080
// showed a corner of the demo's viewport: black at 960 x 540.)
TEST(PlayTool, DemoEffectsAreFittedToAnyWindow)
{
    NEED_PLAYER_DISPLAY();
    const std::string out = captureScratch("greets-reference");
    ToolRun capture = runCapture({"--out", out, "--effects", "greets", "--fps", "1", "--at", "1"});
    ASSERT_EQ(capture.status, 0) << capture.err;
    const Rgb frame = readPng(out + "/frame-000001.png");
    ASSERT_EQ(frame.width, 1920);
    const int threshold = 100;
    const Columns full = inkColumns(frame, 0, 0, frame.width, frame.height, threshold);
    ASSERT_LT(full.left, full.right) << "no greetings in the reference frame";

    const struct {
        int width, height;
        int x, y, boxWidth, boxHeight; // where the frame lands
    } windows[] = {
        {960, 540, 0, 0, 960, 540},
        {1280, 720, 0, 0, 1280, 720},
        {800, 600, 0, 75, 800, 450},
        {1000, 400, 144, 0, 711, 400},
    };
    for (const auto& w : windows) {
        const std::string size = std::to_string(w.width) + "x" + std::to_string(w.height);
        SCOPED_TRACE(size);
        PlayerProcess player = startPlayer("fitted-" + size, {"--effects", "greets", "--loop", "--window", size});
        unsigned long window = playerWindow(&player, 60);
        ASSERT_NE(window, 0u) << playerErr(player);
        ASSERT_TRUE(waitForFigure(window, "greets", 60));
        const ScreenPicture shown = grabWindow(window);
        ASSERT_TRUE(tapEscape());
        EXPECT_EQ(waitPlayer(&player, 30), 255);
        ASSERT_EQ(shown.width, w.width);
        ASSERT_EQ(shown.height, w.height);

        const double scale = (double)w.boxWidth / 1920;
        // Linear filtering spreads a column of ink over its neighbours.
        const double slack = 2 + 1 / scale / 2;
        const Columns seen = inkColumns(shown, 0, 0, shown.width, shown.height, threshold / 2);
        EXPECT_NEAR(seen.left, w.x + full.left * scale, slack);
        EXPECT_NEAR(seen.right, w.x + (full.right + 1) * scale - 1, slack);
        // Nothing at all outside the box.
        const Columns leftBar = inkColumns(shown, 0, 0, w.x, w.height, 1);
        const Columns rightBar = inkColumns(shown, w.x + w.boxWidth, 0, w.width, w.height, 1);
        const Columns topBar = inkColumns(shown, 0, 0, w.width, w.height - w.y - w.boxHeight, 1);
        const Columns bottomBar = inkColumns(shown, 0, w.height - w.y, w.width, w.height, 1);
        EXPECT_EQ(leftBar.right, -1);
        EXPECT_EQ(rightBar.right, -1);
        EXPECT_EQ(topBar.right, -1);
        EXPECT_EQ(bottomBar.right, -1);
    }
}

// ---------------------------------------------------------------------------
// gambit at the window's size
// ---------------------------------------------------------------------------
struct GambitLook {
    double lit = 0;  // the share of the window that is not black
    long glyphs = 0; // the overlay's near-white glyph pixels in the corner
};

GambitLook gambitLook(const ScreenPicture& p)
{
    GambitLook look;
    long lit = 0;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            const uint8_t* c = p.at(x, y);
            lit += c[0] > 8 || c[1] > 8 || c[2] > 8;
            // "triangles: 116240" is the longest line, 17 glyphs from column
            // 8; the three lines stand on rows 8 to 63 from the bottom.
            look.glyphs += x < 8 + 17 * 9 && y >= p.height - 63 && c[0] == 252 && c[1] == 252 && c[2] == 252;
        }
    look.lit = (double)lit / ((double)p.width * p.height);
    return look;
}

// The window's picture of the given size once gambit fills it.
ScreenPicture gambitShown(unsigned long window, int width, int height)
{
    ScreenPicture shown;
    for (int tries = 0; tries < 100; tries++) {
        shown = grabWindow(window);
        if (shown.width == width && shown.height == height && gambitLook(shown).lit > 0.9)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return shown;
}

// gambit fills the window at half its size scaled up, the overlay's text
// at the font's own pixels; made larger mid-run, the window is filled
// again at its new size, the text still the same size.
TEST(PlayTool, GambitFillsTheWindowAtItsScaleThroughAResize)
{
    NEED_PLAYER_DISPLAY();
    PlayerProcess player =
        startPlayer("gambit-resized", {"--effects", "gambit", "--loop", "--window", "640x360", "--scale", "0.5"});
    unsigned long window = playerWindow(&player, 60);
    ASSERT_NE(window, 0u) << playerErr(player);
    ASSERT_TRUE(waitForFigure(window, "gambit", 60));
    const struct {
        int width, height;
    } sizes[] = {{640, 360}, {960, 540}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        if (size.width != 640) {
            const std::string resize = "xdotool windowsize " + std::to_string(window) + " " +
                                       std::to_string(size.width) + " " + std::to_string(size.height);
            ASSERT_EQ(system((resize + " >/dev/null 2>&1").c_str()), 0);
        }
        const ScreenPicture shown = gambitShown(window, size.width, size.height);
        ASSERT_EQ(shown.width, size.width);
        ASSERT_EQ(shown.height, size.height);
        const GambitLook look = gambitLook(shown);
        EXPECT_GT(look.lit, 0.9) << "the picture does not fill the window";
        // About 20 of a 9 x 15 cell are ink, 39 glyphs in all; scaled twice
        // they would be four times as many.
        EXPECT_GT(look.glyphs, 39 * 10);
        EXPECT_LT(look.glyphs, 39 * 45);
    }
    EXPECT_TRUE(playerRunning(&player));
    ASSERT_TRUE(tapEscape());
    EXPECT_EQ(waitPlayer(&player, 30), 255);
}

} // namespace
