// One timeline entry and what the frame loop hands it each frame: its time,
// its length and the host it draws for (the window's size, the clock, the
// input). Effects read these instead of state the tools set up, so the
// demo, the live player and the capture tool run the same code.
#pragma once

#include <cstddef>
#include <cstdint>

struct GLFWwindow;

// Where the effects run. The live player changes the sizes between frames
// when its window changes size.
struct EffectHost {
    size_t width, height; // the window (or the tool's frame), in pixels
    // Seconds, for the frame-rate figures: GLFW's clock live; an offline
    // renderer's fixed-step clock, so its pictures do not depend on how fast
    // the machine is.
    double (*clock)(void);
    // The window whose pointer and keys steer gambit's view, or null for the
    // scripted flight alone (the demo and offline renderers, whose pictures
    // must not depend on the pointer).
    GLFWwindow* input;
    // The image our own ray-traced effects trace and shade, in pixels, both
    // multiples of 4 (the traversal's packets are 4 x 4 pixels): 1920 x 1080
    // in the demo and by default in the capture tool, the window's size
    // times its scale in the player. The demo's effects keep xres x yres.
    size_t imageWidth, imageHeight;
    // Our effects' overlay lines (lighting, triangles, frame rate); the
    // capture tool leaves them out on request, for clean frames.
    bool hud;
};

// One call of an effect.
struct EffectFrame {
    float time;   // seconds since the effect became the front of the queue
    float length; // the effect's own length, in seconds
    // The ray-traced image, RGB: xres x yres for the demo's effects, the
    // host's imageWidth x imageHeight for ours; it has room for either.
    uint8_t* fb;
    const EffectHost* host;
};

// func is called once per frame for at most `length` seconds.
struct Effect {
    float length;
    void (*func)(EffectFrame frame);
};
