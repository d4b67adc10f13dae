/*
 * Runs the effects in queue order, one frame per pass. Each pass fades the brightness, clears,
 * reads the clock once and hands that reading to the stars and to queueStep, which draws or
 * retires the front effect. Swap and poll come last.
 */
#include "frameloop.h"

#include <cassert>
#include <mutex>

#include "effects/intro.h"
#include "globals.h"

void fadeStep(float* impulse, float* brightness)
{
    // From impulse 1 and brightness 1 both fall to 0.5, 0.25, 0.125, 0.0625; the fifth step snaps
    // the impulse to 0 and brightness already recovers to about 0.516, halving its gap until it
    // passes 0.97.
    float amt = 0.5f * *impulse;
    *impulse -= amt;
    *brightness -= amt;
    if (*impulse < 0.05f)
        *impulse = 0;
    if (*impulse < 0.05f && *brightness < 1)
        *brightness = *brightness + (1 - *brightness) * 0.5f;
    if (*impulse < 0.05f && *brightness > 0.97f)
        *brightness = 1;
}

int queueDone(vector* queue)
{
    return vector_total(queue) == 0;
}

int queueStep(vector* queue, float tn, float* start, uint8_t* fb, const EffectHost* host)
{
    assert(!queueDone(queue));
    Effect* efx = (Effect*)vector_get(queue, 0);
    if (tn - *start > efx->length) {
        vector_delete(queue, 0);
        *start = tn;
        return 1;
    }
    efx->func(EffectFrame{tn - *start, efx->length, fb, host});
    return 0;
}

int runFrameLoop(vector* queue, uint8_t* fb, float startTime, const FrameLoopIO* io, FILE* out)
{
    float time = startTime;
    float start = startTime;
    while (!io->shouldClose(io->ctx)) {
        {
            std::lock_guard<std::mutex> hold(cuelock);
            fadeStep(&fall, &cmul);
        }
        io->clear(io->ctx);

        if (queueDone(queue)) {
            fputs("greetings to brannoc and HALVORIA :^)\n", out);
            fputs("bye! :> \n ", out);
            fflush(out);
            return 0;
        }

        float tn = io->clock(io->ctx);
        moveStars(time - tn);
        // The order of the tests matters: retired may refill the queue, so queueDone is asked
        // after it.
        if (queueStep(queue, tn, &start, fb, io->host) && io->retired && io->retired(io->ctx) && !queueDone(queue))
            queueStep(queue, tn, &start, fb, io->host);

        if (io->escapePressed(io->ctx))
            return -1;
        io->reportError(io->ctx);
        io->swap(io->ctx);
        time = tn;
        io->poll(io->ctx);
    }
    return 0;
}
