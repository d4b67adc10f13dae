// Real input through the X server (xdotool) on the test window, set up as the
// demo and the live player set up their own windows: a short Escape tap, and
// the chess view steered by pointer motion and the W key.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "effects/chess.h"
#include "effects/gambit.h"
#include "effects/gambit_render.h"
#include "frameloop.h"
#include "globals.h"
#include "main2.h"
#include "play/play.h"
#include "support/display.h"
#include "support/effect_calls.h"
#include "support/gl_window.h"
#include "support/guards.h"
#include "support/x11_windows.h"

namespace {

// Long enough for xdotool's events to reach the test's connection, so the
// next poll takes all of them at once: a press and its release then fall
// between two frames, the case a per-frame key check used to miss.
void letEventsArrive()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

bool xdotool(const std::string& args)
{
    return system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

class LiveInput : public testing::Test {
protected:
    GLFWwindow* window = nullptr;
    unsigned long id = 0;
    int focusChanges = 0;
    std::vector<uint8_t> fb;
    // The chess view's state, put back for the tests that follow in the
    // same process.
    Restore<float> keepYaw{&horizontal}, keepPitch{&vertical};
    Restore<Camera> keepCamera{&camera};
    Restore<bool> keepRested{&rested};

    void SetUp() override
    {
        window = testWindow();
        SKIP_UNLESS(window && haveX11(), "no display for an OpenGL window");
        NEED_XDOTOOL();
        // A title of its own, so another client can tell this window apart.
        std::string title = "glimmerfall-input-" + std::to_string(getpid());
        glfwSetWindowTitle(window, title.c_str());
        for (int i = 0; i < 100 && !id; i++) {
            glfwPollEvents();
            id = findWindow(title);
            if (!id)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_NE(id, 0u) << "the test window is not on the display";
        fb.assign(xscr * yscr * 3, 0);
        startFrame();
        initChessCamera();
        horizontal = 0;
        vertical = 0;
    }

    void TearDown() override
    {
        if (!window)
            return;
        // As glfwCreateWindow left it.
        focusWindow(id);
        glfwSetWindowFocusCallback(window, nullptr);
        glfwSetWindowUserPointer(window, nullptr);
        glfwSetWindowTitle(window, "hi");
        glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
        glfwSetInputMode(window, GLFW_STICKY_KEYS, GLFW_FALSE);
        glfwPollEvents();
    }

    // One frame of the chess view as the player runs it: the focus check,
    // the effect, the swap, the poll.
    void frame()
    {
        steadyAfterFocusChange(win, &focusChanges);
        chessf(demoFrame("chessgame", 1, fb.data()));
        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    void frames(int n)
    {
        for (int i = 0; i < n; i++)
            frame();
    }

    // Focuses the window and runs frames until GLFW has taken the focus in.
    bool focus()
    {
        focusWindow(id);
        for (int i = 0; i < 200; i++) {
            frame();
            if (glfwGetWindowAttrib(window, GLFW_FOCUSED))
                return true;
        }
        return false;
    }
};

TEST_F(LiveInput, EscapeTapBetweenTwoFramesIsSeenOnce)
{
    keepKeyTaps(window);
    ASSERT_TRUE(focus());
    ASSERT_EQ(demoIO.escapePressed(nullptr), 0);

    ASSERT_TRUE(xdotool("key Escape"));
    letEventsArrive();
    glfwPollEvents();
    EXPECT_EQ(glfwGetKey(window, GLFW_KEY_ESCAPE), GLFW_PRESS) << "the tap was missed";
    EXPECT_EQ(demoIO.escapePressed(nullptr), 0) << "the key is up: the tap counts once";
}

TEST_F(LiveInput, PointerMotionTurnsTheViewByTheEffectsRule)
{
    // Taking the focus from the window under the pointer, the way a display
    // without a window manager hands it over, makes GLFW move the cursor.
    focusWindow(0);
    frames(3);
    steerWithPointer(window, &focusChanges);
    ASSERT_TRUE(focus());
    frames(5);
    float h0 = horizontal, v0 = vertical;
    EXPECT_EQ(h0, 0.0f) << "taking the focus turned the view";
    EXPECT_EQ(v0, 0.0f) << "taking the focus turned the view";
    int w, h;
    glfwGetWindowSize(window, &w, &h);

    // 100 units right and 40 up from the centre, where the captured pointer
    // rests.
    ASSERT_TRUE(xdotool("mousemove --window " + std::to_string(id) + " " + std::to_string(w / 2 + 100) + " " +
                        std::to_string(h / 2 - 40)));
    letEventsArrive();
    frames(5);
    EXPECT_NEAR(horizontal, h0 + 100 * MOUSE_SPEED, 1e-6) << "right turns the yaw up by 0.005 a unit";
    EXPECT_NEAR(vertical, v0 + 40 * MOUSE_SPEED, 1e-6) << "up turns the pitch up by 0.005 a unit";
    float h1 = horizontal, v1 = vertical;
    frames(10);
    EXPECT_EQ(horizontal, h1) << "the view keeps turning after the pointer stopped";
    EXPECT_EQ(vertical, v1);
}

TEST_F(LiveInput, WTapMovesTheEyeOneUnitAlongTheLookDirection)
{
    keepKeyTaps(window);
    steerWithPointer(window, &focusChanges);
    ASSERT_TRUE(focus());
    horizontal = 0.5f;
    vertical = 0.2f;
    frames(3);
    vec3 eye = camera.center;
    vec3 look = camera.lookat;
    ASSERT_GT(look.x, 0.4f) << "the turn above did not reach the camera";

    ASSERT_TRUE(xdotool("key w"));
    letEventsArrive();
    frames(5);
    EXPECT_FLOAT_EQ(camera.center.x, eye.x + look.x);
    EXPECT_FLOAT_EQ(camera.center.y, eye.y + look.y);
    EXPECT_FLOAT_EQ(camera.center.z, eye.z + look.z);
}

struct StillCase {
    const char* what;
    bool focused;
    bool hidden; // never mapped: no pointer warp lands in it
};

TEST_F(LiveInput, ViewStaysStillWhileNothingMoves)
{
    const StillCase cases[] = {
        {"without focus", false, false},
        {"with focus", true, false},
        {"never shown", false, true},
    };
    for (const StillCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.focused)
            ASSERT_TRUE(focus());
        else
            focusWindow(0);
        // The effect reads the pointer through win.
        GLFWwindow* hidden = nullptr;
        Restore<GLFWwindow*> restoreWindow(&win);
        if (c.hidden) {
            glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
            hidden = glfwCreateWindow(320, 180, "never shown", nullptr, window);
            glfwDefaultWindowHints();
            ASSERT_NE(hidden, nullptr);
            win = hidden;
        }
        steerWithPointer(win, &focusChanges);
        float h0 = horizontal, v0 = vertical;
        vec3 eye = camera.center;
        frames(30);
        EXPECT_EQ(horizontal, h0);
        EXPECT_EQ(vertical, v0);
        EXPECT_EQ(camera.center.x, eye.x);
        EXPECT_EQ(camera.center.y, eye.y);
        EXPECT_EQ(camera.center.z, eye.z);
        if (hidden)
            glfwDestroyWindow(hidden);
    }
}

TEST_F(LiveInput, PointerMotionAndWHandTheGambitViewToTheChessControls)
{
    keepKeyTaps(window);
    steerWithPointer(window, &focusChanges);
    ASSERT_TRUE(focus());
    EffectHost host = demoHost;
    host.input = window;
    auto gambitFrame = [&](float time) {
        steadyAfterFocusChange(win, &focusChanges);
        gambitf(EffectFrame{time, gambitLength(), fb.data(), &host});
        glfwSwapBuffers(window);
        glfwPollEvents();
    };
    gambitFrame(4.0f);
    gambitFrame(4.1f);
    EXPECT_FALSE(gambitSteeringNow().active) << "the view left its flight with nothing moved";

    int w, h;
    glfwGetWindowSize(window, &w, &h);
    ASSERT_TRUE(xdotool("mousemove --window " + std::to_string(id) + " " + std::to_string(w / 2 + 100) + " " +
                        std::to_string(h / 2)));
    letEventsArrive();
    glfwPollEvents();
    gambitFrame(4.2f);
    GambitSteering s = gambitSteeringNow();
    ASSERT_TRUE(s.active) << "pointer motion did not reach the view";
    vec3 eye, forward;
    gambitFlight(4.2f, gambitLength(), &eye, &forward);
    EXPECT_NEAR(s.yaw, atan2f(forward.x, forward.z) + 100 * GAMBIT_TURN_PER_PIXEL, 1e-5f);
    EXPECT_NEAR(s.pitch, asinf(forward.y), 1e-5f);

    ASSERT_TRUE(xdotool("key w"));
    letEventsArrive();
    gambitFrame(4.3f);
    gambitFrame(4.4f);
    GambitSteering after = gambitSteeringNow();
    float sv = sinf(after.pitch), cv = cosf(after.pitch);
    vec3 look = vec_make(sinf(after.yaw) * cv, sv, cosf(after.yaw) * cv);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(after.eye.xyz[k], s.eye.xyz[k] + 0.1f * GAMBIT_WALK_SPEED * look.xyz[k], 1e-4f)
            << "W held for the frame of a tenth of a second walks that long along the look";
}

// Each press of L in the window switches gambit's ray-traced lighting off
// and on again, and the overlay's first line says which.
TEST_F(LiveInput, LSwitchesGambitsLightingOnEachPress)
{
    keepKeyTaps(window);
    ASSERT_TRUE(focus());
    EffectHost host = demoHost;
    host.input = window;
    struct Restore {
        ~Restore() { setGambitLighting(true); }
    } restore;
    setGambitLighting(true);
    float time = 5.0f;
    auto gambitFrame = [&] {
        gambitf(EffectFrame{time += 0.1f, gambitLength(), fb.data(), &host});
        glfwSwapBuffers(window);
        glfwPollEvents();
    };
    gambitFrame();
    EXPECT_TRUE(gambitLighting());
    for (bool expected : {false, true}) {
        ASSERT_TRUE(xdotool("key l"));
        letEventsArrive();
        glfwPollEvents();
        gambitFrame();
        gambitFrame();
        EXPECT_EQ(gambitLighting(), expected) << "after a press of L";
    }
}

} // namespace
