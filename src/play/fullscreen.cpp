/*
 * Switches a window between fullscreen and windowed, with the caller's WindowPlace carrying the
 * position and size from one toggle to the next.
 */
#include "play/fullscreen.h"

#include <GLFW/glfw3.h>

#include <cstdio>

WindowPlace centredHalf(int monitorWidth, int monitorHeight)
{
    WindowPlace place;
    place.width = monitorWidth / 2;
    place.height = monitorHeight / 2;
    // On a 1920x1080 monitor the window is 960x540 with its corner at 480, 270.
    place.x = (monitorWidth - place.width) / 2;
    place.y = (monitorHeight - place.height) / 2;
    return place;
}

void toggleFullscreen(GLFWwindow* window, WindowPlace* place)
{
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) {
        fprintf(stderr, "glimmerfall-play: no monitor to go fullscreen on\n");
        return;
    }
    if (glfwGetWindowMonitor(window)) {
        // Width 0 means no place was ever noted, as for a window that started fullscreen.
        if (place->width == 0)
            *place = centredHalf(mode->width, mode->height);
        glfwSetWindowMonitor(window, nullptr, place->x, place->y, place->width, place->height, 0);
        return;
    }
    // Read before the switch, as afterwards GLFW would report the fullscreen position and size.
    glfwGetWindowPos(window, &place->x, &place->y);
    glfwGetWindowSize(window, &place->width, &place->height);
    glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
}
