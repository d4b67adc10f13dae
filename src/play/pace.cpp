/*
 * Spaces frames by keeping the clock reading at which the next is due and sleeping until then.
 */
#include "play/pace.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <thread>

double frameWait(FramePace* pace, double now)
{
    if (pace->cap <= 0)
        return 0;
    const double wait = std::max(0.0, pace->nextFrameAt - now);
    // At a cap of 50, a frame due at 2.00 and ready at 1.99 waits 0.01 and the next is due at
    // 2.02; ready at 2.10, it waits 0 and the next is due at 2.12.
    pace->nextFrameAt = std::max(pace->nextFrameAt, now) + 1.0 / pace->cap;
    return wait;
}

void holdFrameCap(FramePace* pace)
{
    const double wait = frameWait(pace, glfwGetTime());
    if (wait > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}
