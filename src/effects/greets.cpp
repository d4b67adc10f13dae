#include "effects/greets.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "globals.h"
#include "libfont.h"

namespace {

const char* const greetings[7] = {
    "greetings to:",
    "i don't know anybody",
    "i guess #pixelden",
    "brannoc",
    "that one guy who got this to be actually shown",
    "nonsceners:",
    "quarkwhit",
};

const char* const creditLines[4] = {
    "code: korvel",
    "music: korvel",
    "design: korvel's insecurities",
    "bye now :>",
};

Texture textLine(const char* text, float yoff)
{
    Texture t;
    t.data = drawText(text, vec_make(0.99f, 0.99f, 0.99f));
    t.x = (uint16_t)(9 * strlen(text));
    t.y = 15;
    t.scale = 1;
    t.xoff = 50;
    t.yoff = yoff;
    return t;
}

} // namespace

void greetsf(float time, uint8_t*)
{
    overlayProjection();
    Texture lines[7];
    for (int i = 0; i < 7; i++) {
        lines[i] = textLine(greetings[i], 100 + sinf(time + i) - 4.75f * (i + 1));
    }
    for (const Texture& t : lines)
        drawTextQuad(t, GL_LINEAR);
    for (Texture& t : lines)
        free(t.data);
}

void creditsf(float time, uint8_t*)
{
    overlayProjection();
    float px = 3800.0f / yscr;
    Texture lines[4];
    for (int i = 0; i < 4; i++) {
        lines[i] = textLine(creditLines[i], 100 + sinf(time + i) - (i + 1) * px);
        lines[i].scale = 2;
        // Divided by the height, not the width: the lines sit near, not on,
        // the centre. The farewell line waits far off to the right.
        if (i < 3)
            lines[i].xoff = 50 + 25 * (float)lines[i].x / yscr;
        else
            lines[i].xoff = time > 5.5f ? 50 + 30 * (float)lines[i].x / yscr : 9000;
    }
    for (const Texture& t : lines)
        drawTextQuad(t, GL_NEAREST);
    for (Texture& t : lines)
        free(t.data);
}
