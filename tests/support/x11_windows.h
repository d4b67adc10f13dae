// Windows on the test display as the X server sees them, through a connection
// of the test's own: found by title, focused, read back, asked to close. For
// tests that drive another process's window, or the test window as another
// client would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Whether the display can be opened.
bool haveX11(void);

// The first top-level window whose title starts with prefix; 0 when none.
unsigned long findWindow(const std::string& titlePrefix);

// The default screen's width in pixels; 0 without a display.
int screenWidth(void);

// The window's title; empty once it is gone.
std::string windowTitle(unsigned long id);

// Gives the window the keyboard focus; with id 0 no window holds it and keys
// go to the window under the pointer, as on a display without a window
// manager.
void focusWindow(unsigned long id);

// Sends the window manager's close request, as a title bar's close button.
void askToClose(unsigned long id);

// What the window shows on the screen, rows top first, RGB. Width 0 when it
// cannot be read.
struct ScreenPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int yFromTop) const { return rgb.data() + ((size_t)yFromTop * width + x) * 3; }
};
ScreenPicture grabWindow(unsigned long id);
