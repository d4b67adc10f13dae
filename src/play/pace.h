// The live player's cap on the frames a second, so still text does not
// keep a core busy drawing the same picture.
#pragma once

struct FramePace {
    int cap = 0;            // frames a second at most; 0: no cap
    double nextFrameAt = 0; // clock reading before which no frame is shown
};

// Seconds to wait at clock reading `now` before showing the next frame, and
// the reading the frame after it waits for. A frame that comes late starts
// the count afresh from its own time, so a slow stretch is not followed by
// a burst of fast frames.
double frameWait(FramePace* pace, double now);

// Sleeps what frameWait says on GLFW's clock.
void holdFrameCap(FramePace* pace);
