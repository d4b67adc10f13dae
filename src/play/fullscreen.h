// The live player's F key: the window goes fullscreen on the primary
// monitor at its current mode, and back to where and how large it was.
#pragma once

struct GLFWwindow;

// Where the window stood before it went fullscreen.
struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The place a window that started fullscreen goes back to: half the
// monitor's mode each way, centred.
WindowPlace centredHalf(int monitorWidth, int monitorHeight);

// Fullscreen when the window is windowed (noting its place in *place), the
// noted place otherwise. Prints one line when there is no monitor to use.
void toggleFullscreen(GLFWwindow* window, WindowPlace* place);
