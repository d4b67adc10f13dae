#include "play/help.h"


#include <algorithm>
#include <cstring>

#include "libfont.h"
#include "play/rgb_pixels.h"

namespace {

const char* const HELP_LINES[] = {
    "Viewer keys",
    "",
    "Space   pause and resume",
    "N / P   next / previous effect",
    "F12     screenshot to a PNG",
    "M       mute the music",
    "F       fullscreen on and off",
    "L       gambit's lighting",
    "R       back to the flight",
    "H       this help",
    "Escape  quit",
};
const int HELP_LINE_COUNT = sizeof HELP_LINES / sizeof HELP_LINES[0];

// Space around the text and between lines, in pixels.
const int PADDING = 10;
const int LINE_GAP = 4;

} // namespace

HelpPanel helpPanel(void)
{
    size_t longest = 0;
    for (const char* line : HELP_LINES)
        longest = std::max(longest, strlen(line));
    HelpPanel panel;
    panel.width = 2 * PADDING + (int)longest * GLYPH_WIDTH;
    panel.height = 2 * PADDING + HELP_LINE_COUNT * (GLYPH_HEIGHT + LINE_GAP) - LINE_GAP;
    // Black, as the font's lines blend their whole cells to black.
    panel.rgb.assign((size_t)panel.width * panel.height * 3, 0);
    for (int i = 0; i < HELP_LINE_COUNT; i++) {
        // Rows are bottom first: the first line goes at the top.
        const int y = panel.height - PADDING - (i + 1) * GLYPH_HEIGHT - i * LINE_GAP;
        if (HELP_LINES[i][0])
            blendTextLine(panel.rgb.data(), panel.width, panel.height, HELP_LINES[i], vec_make(1, 1, 1), PADDING, y);
    }
    return panel;
}

void drawHelpPanel(const HelpPanel& panel, int framebufferHeight)
{
    drawRgbPixels(HELP_MARGIN, std::max(0, framebufferHeight - HELP_MARGIN - panel.height), panel.width, panel.height,
                  panel.rgb.data());
}
