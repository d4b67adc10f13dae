// The live player's help: the viewer keys listed in the built-in bitmap
// font on a black panel in the window's top-left corner, shown and hidden by H.
#pragma once

#include <cstdint>
#include <vector>

// The panel as an RGB image, rows bottom first, at the font's own pixel size.
struct HelpPanel {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// The panel's distance from the window's left and top edges, in pixels.
const int HELP_MARGIN = 16;

// The panel with one line a key.
HelpPanel helpPanel(void);

// Draws panel 1:1 at HELP_MARGIN from the top-left corner of the window's
// framebuffer of `framebufferHeight` rows, over whatever the frame holds. The
// window's context is current.
void drawHelpPanel(const HelpPanel& panel, int framebufferHeight);
