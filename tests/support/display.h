// Tests that need a display, the shared OpenGL window or an X11 helper
// program. Without one such a test is skipped; with CI set in the
// environment it fails instead, so a CI run cannot pass on OpenGL tests that
// never ran.
#pragma once

#include <gtest/gtest.h>

// Whether the environment variable CI is set to anything but the empty text.
bool ciRun(void);

// Whether DISPLAY names a display (for a tool's window).
bool haveDisplay(void);

// Whether `name` is a program on the PATH.
bool haveProgram(const char* name);

// Skips the test with `reason` unless condition holds; fails it instead when
// ciRun(). Usable in a test body or a fixture's SetUp.
#define SKIP_UNLESS(condition, reason)                                                                                 \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            if (ciRun())                                                                                               \
                GTEST_FAIL() << (reason) << " (CI is set, where every such test must run)";                            \
            else                                                                                                       \
                GTEST_SKIP() << (reason);                                                                              \
        }                                                                                                              \
    } while (0)

// A display for a tool's window.
#define NEED_DISPLAY() SKIP_UNLESS(haveDisplay(), "no display for the tool's window")

// The shared OpenGL window of gl_window.h.
#define NEED_GL_WINDOW() SKIP_UNLESS(testWindow(), "no display for an OpenGL window")

// xdotool, which moves the pointer and presses keys on the display.
#define NEED_XDOTOOL() SKIP_UNLESS(haveProgram("xdotool"), "xdotool is not installed")
