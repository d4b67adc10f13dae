/*
 * Words the window title and decides when it changes. titleTick counts frames and calls titleText,
 * with -1 when the effect changes and with the measured rate once over a second has gone by.
 */
#include "play/title.h"

#include <cmath>
#include <cstdio>

#include "effect_list.h"

std::string titleText(const Effect* effect, double fps)
{
    const char* name = nameOfEffect(effect);
    std::string title = std::string("glimmerfall-play: ") + (name ? name : "?");
    if (fps < 0)
        return title;
    char figure[32];
    // Printing with %.1f rounds, so the value is cut to tenths first: 9.97 shows as 9.9, not 10.0.
    if (fps < 10)
        snprintf(figure, sizeof figure, "%.1f", std::floor(fps * 10) / 10);
    else
        snprintf(figure, sizeof figure, "%d", (int)fps);
    return title + ", " + figure + " fps";
}

int titleTick(TitleCounter* counter, const Effect* front, double now, std::string* title)
{
    // The queue is empty only on the frame that retires its last effect;
    // the title keeps naming that one.
    if (!front)
        return 0;
    if (front != counter->effect) {
        // This frame only starts the interval; counting begins with the next.
        counter->effect = front;
        counter->since = now;
        counter->frames = 0;
        counter->fps = -1;
        *title = titleText(front, -1);
        return 1;
    }
    counter->frames++;
    double elapsed = now - counter->since;
    if (elapsed <= 1)
        return 0;
    // Divided by the real time, which can be well over a second: one frame in 2.5 s gives 0.4.
    counter->fps = counter->frames / elapsed;
    counter->frames = 0;
    counter->since = now;
    *title = titleText(front, counter->fps);
    return 1;
}
