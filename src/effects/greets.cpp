#include "effects/greets.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>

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

// A line centred at yoff in the greetings' near-white.
Texture greetLine(const char* text, float yoff)
{
    return textLine(text, vec_make(0.99f, 0.99f, 0.99f), 1, 50, yoff);
}

} // namespace

void greetsf(EffectFrame f)
{
    const float time = f.time;
    overlayProjection();
    Texture lines[7];
    for (int i = 0; i < 7; i++) {
        lines[i] = greetLine(greetings[i], 100 + sinf(time + i) - 4.75f * (i + 1));
    }
    for (const Texture& t : lines)
        drawTextQuad(t, GL_LINEAR, f.host->width, f.host->height);
    for (Texture& t : lines)
        free(t.data);
}

void creditsf(EffectFrame f)
{
    const float time = f.time;
    const float height = (float)f.host->height;
    overlayProjection();
    float px = 3800.0f / height;
    Texture lines[4];
    for (int i = 0; i < 4; i++) {
        lines[i] = greetLine(creditLines[i], 100 + sinf(time + i) - (i + 1) * px);
        lines[i].scale = 2;
        // Divided by the height, not the width: the lines sit near, not on,
        // the centre. The farewell line waits far off to the right.
        if (i < 3)
            lines[i].xoff = 50 + 25 * (float)lines[i].x / height;
        else
            lines[i].xoff = time > 5.5f ? 50 + 30 * (float)lines[i].x / height : 9000;
    }
    for (const Texture& t : lines)
        drawTextQuad(t, GL_NEAREST, f.host->width, f.host->height);
    for (Texture& t : lines)
        free(t.data);
}
