// One timeline entry and what the frame loop hands it each frame: its time,
// its length and the host it draws for (the window's size, the clock, the
// input). Effects read these instead of state the tools set up, so the
// demo, the live player and the capture tool run the same code.
#pragma once

#include <cstddef>
#include <cstdint>

struct GLFWwindow;

// Where the effects run; the same for every frame of a run.
struct EffectHost {
    size_t width, height; // the window, in pixels
    // Seconds, for the frame-rate figures: GLFW's clock live; an offline
    // renderer's fixed-step clock, so its pictures do not depend on how fast
    // the machine is.
    double (*clock)(void);
    // The window whose pointer and keys steer gambit's view, or null for the
    // scripted flight alone (the demo and offline renderers, whose pictures
    // must not depend on the pointer).
    GLFWwindow* input;
};

// One call of an effect.
struct EffectFrame {
    float time;   // seconds since the effect became the front of the queue
    float length; // the effect's own length, in seconds
    uint8_t* fb;  // the ray-traced image, xres x yres RGB
    const EffectHost* host;
};

// func is called once per frame for at most `length` seconds.
struct Effect {
    float length;
    void (*func)(EffectFrame frame);
};
