/*
 * Makes the one OpenGL window the tests share and moves pictures between it, memory and PNG files.
 * testWindow has to succeed before startFrame or readBackBuffer is called, as both act on the
 * context it makes current. Rows stay bottom first in a Picture; writePng turns them over only on
 * the way to the file.
 */
#include "support/gl_window.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GLFW/glfw3.h>
#include <png.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "globals.h"

GLFWwindow* testWindow()
{
    static bool tried = false;
    static GLFWwindow* window = nullptr;
    // A failed first attempt is remembered as well: later calls return null at once and do not try
    // again.
    if (tried)
        return window;
    tried = true;

    if (!glfwInit())
        return nullptr;
    window = glfwCreateWindow((int)xscr, (int)yscr, "hi", nullptr, nullptr);
    if (!window)
        return nullptr;
    glfwMakeContextCurrent(window);
    if (glewInit() != GLEW_OK) {
        glfwDestroyWindow(window);
        window = nullptr;
        return nullptr;
    }
    // Static, so the count and the name stay valid after glutInit returns.
    static int argc = 1;
    static char name[] = "glimmerfall_tests";
    static char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    win = window;
    return window;
}

bool centreCursorInTestWindow()
{
    GLFWwindow* window = testWindow();
    if (!window)
        return false;
    glfwFocusWindow(window);
    // Focus arrives as an event, so events are polled for up to 200 rounds of 10 ms, about two
    // seconds. If it never comes, the position check at the end decides the result.
    for (int i = 0; i < 200 && !glfwGetWindowAttrib(window, GLFW_FOCUSED); i++) {
        glfwPollEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The halves are whole numbers, 960 and 540 for a 1920 x 1080 window, which lets the check
    // below compare exactly.
    const double cx = (double)(xscr / 2), cy = (double)(yscr / 2);
    glfwSetCursorPos(window, cx, cy);
    glfwPollEvents();
    double x, y;
    glfwGetCursorPos(window, &x, &y);
    return x == cx && y == cy;
}

void startFrame(size_t width, size_t height)
{
    glViewport(0, 0, (GLsizei)width, (GLsizei)height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glPointSize(1);
    glPixelZoom(1, 1);
    // glWindowPos stores the current colour with the raster position, so it comes after the colour
    // is set to white. It takes window coordinates and ignores the matrices.
    glWindowPos2i(0, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

Picture readBackBuffer(size_t width, size_t height)
{
    Picture p;
    p.width = (int)width;
    p.height = (int)height;
    p.channels = 4;
    p.pixels.resize((size_t)p.width * p.height * 4);
    glFinish();
    glReadBuffer(GL_BACK);
    // Rows are read without padding, as the size of the vector assumes; afterwards the alignment
    // returns to the 4 that startFrame sets.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, p.pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return p;
}

Picture pictureFromRows(const uint8_t* rows, int width, int height, int channels)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.channels = channels;
    p.pixels.assign(rows, rows + (size_t)width * height * channels);
    return p;
}

std::string writePng(const Picture& p, const std::string& name)
{
    std::string folder = std::string(GLIMMERFALL_BINARY_DIR) + "/pictures";
    // Fails harmlessly when the folder already exists. Any other failure shows up as the write
    // error below.
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/" + name + ".png";

    // Only colour goes to the file: the window's alpha is 0 wherever the
    // clear left it, which a viewer would show as transparent.
    std::vector<uint8_t> rgb((size_t)p.width * p.height * 3);
    // Stepping by p.channels handles RGB and RGBA alike: with 4 channels, pixel 2 is read from
    // bytes 8 to 10 and stored in bytes 6 to 8.
    for (size_t i = 0; i < (size_t)p.width * p.height; i++)
        for (int c = 0; c < 3; c++)
            rgb[i * 3 + c] = p.pixels[i * p.channels + c];

    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)p.width;
    image.height = (png_uint_32)p.height;
    image.format = PNG_FORMAT_RGB;
    // A negative stride walks the rows from the last in memory, the top one.
    png_int_32 stride = -(png_int_32)(p.width * 3);
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), stride, nullptr)) {
        fprintf(stderr, "cannot write %s: %s\n", path.c_str(), image.message);
        return std::string();
    }
    return path;
}
