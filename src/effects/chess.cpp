/*
 * Draws an interactive view once per call: cursor movement becomes yaw and pitch, these become the
 * camera's vectors, the held keys shift its centre, and the traced image goes to the window with
 * text on top. The camera and the angles live in globals, so each call continues from the previous
 * one. The gambit effect borrows pointerMove, heldKeys and countFrame; it keeps its own frame
 * counters but shares the remembered cursor position.
 */
#include "effects/chess.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "effects/raytraced.h"
#include "effects/rtdisplay.h"
#include "globals.h"
#include "libfont.h"

SceneAOS chess = {nullptr, nullptr, 0, 0};
Camera camera;
float horizontal = 0;
float vertical = 0;
int frame = 0;
int fps = 0;
float fpstime = -1;
double restx = 0;
double resty = 0;
bool rested = false;

void initChessCamera(void)
{
    camera.center = vec_make(0.4f, 1, 0);
    camera.lookat = vec_make(0, 0, 0);
    camera.up = vec_make(0, 0, 0);
}

void mouseLook(double xpos, double ypos, double cx, double cy, float* yaw, float* pitch,
               float* sv, float* cv)
{
    *yaw = (float)((double)*yaw + (xpos - cx) * (double)MOUSE_SPEED);
    // Screen y grows downwards, hence cy - ypos: 100 units up add 0.5 radians. The limit stays
    // short of a quarter turn (about 1.571), where the forward vector would be vertical and its
    // heading lost.
    double p = (double)*pitch + (double)MOUSE_SPEED * (cy - ypos);
    if (p > PITCH_LIMIT)
        *pitch = PITCH_LIMIT;
    else if (p < -PITCH_LIMIT)
        *pitch = -PITCH_LIMIT;
    else
        *pitch = (float)p;
    sincosf(*pitch, sv, cv);
}

ViewFrame viewFrame(float h, float sv, float cv)
{
    ViewFrame f;
    // A direction of length 1, not a point in the scene. Zero yaw and pitch give (0, 0, 1), with
    // right close to (1, 0, 0) and up close to (0, 1, 0).
    f.lookat = vec_make(sinf(h) * cv, sv, cosf(h) * cv);
    float side = h - 1.57f;
    vec3 right = vec_make(sinf(side), 0, cosf(side));
    f.up = vec_cross(right, f.lookat);
    // Built pointing to the image's left, for the cross product above.
    f.right = vec_mul(right, vec_dup(-1.0f));
    return f;
}

vec3 moveEye(vec3 center, ViewFrame view, int keys)
{
    const float speedup = 1;
    // Movement follows the full view direction, so W climbs while the view points up. W and D
    // together move about 1.41 units, as the two steps simply add.
    if (keys & KEY_BIT_W)
        center = vec_add(center, vec_mul(view.lookat, vec_dup(speedup)));
    if (keys & KEY_BIT_S)
        center = vec_sub(center, view.lookat);
    if (keys & KEY_BIT_A)
        center = vec_sub(center, view.right);
    if (keys & KEY_BIT_D)
        center = vec_add(center, vec_mul(view.right, vec_dup(speedup)));
    return center;
}

void countFrame(float ctime, int* count, int* rate, float* since)
{
    *count = *count + 1;
    // The first call only starts the clock and is not counted itself.
    if (*since < 0) {
        *since = ctime;
        *count = 0;
        return;
    }
    float elapsed = ctime - *since;
    // 90 calls in 1.5 seconds give a rate of 60. The elapsed time is above 1 here, so the division
    // is always defined.
    if (elapsed > 1) {
        *rate = (int)((float)*count / elapsed);
        *count = 0;
        *since = ctime;
    }
}

void traceChess(vec3 right, uint8_t* fb)
{
    RowTracing job;
    job.scene = &chess;
    job.camera = camera;
    job.right = right;
    job.bounds = AABBFromSceneAOS(&chess);
    job.shading = SHADE_TWO_SIDED;
    job.fb = fb;
    job.width = xres;
    job.height = yres;
    traceImage(&job);
}

int heldKeys(GLFWwindow* window)
{
    int keys = 0;
    if (glfwGetKey(window, GLFW_KEY_W) == GLFW_PRESS)
        keys |= KEY_BIT_W;
    if (glfwGetKey(window, GLFW_KEY_S) == GLFW_PRESS)
        keys |= KEY_BIT_S;
    if (glfwGetKey(window, GLFW_KEY_A) == GLFW_PRESS)
        keys |= KEY_BIT_A;
    if (glfwGetKey(window, GLFW_KEY_D) == GLFW_PRESS)
        keys |= KEY_BIT_D;
    return keys;
}

static void drawVectorLine(int y, vec3 v)
{
    // The text is allocated for each line and released here once drawn.
    char* text = vec_sprint(v);
    glRasterPos2i(1, y);
    glutBitmapString(GLUT_BITMAP_8_BY_13, (const unsigned char*)text);
    free(text);
}

void drawVectorLines(vec3 right)
{
    drawVectorLine(1, right);
    drawVectorLine(3, camera.lookat);
    drawVectorLine(7, camera.up);
}

void drawFpsLine(int rate)
{
    char line[32];
    snprintf(line, sizeof line, "FPS: %d", rate);
    glRasterPos2i(1, 9);
    glutBitmapString(GLUT_BITMAP_8_BY_13, (const unsigned char*)line);
}

void restCursorHere(GLFWwindow* window)
{
    int w, h;
    glfwGetWindowSize(window, &w, &h);
    restx = w / 2;
    resty = h / 2;
    glfwGetCursorPos(window, &restx, &resty);
    rested = true;
}

PointerMove pointerMove(GLFWwindow* window)
{
    // Re-centring the cursor every call makes its position the movement
    // since the previous call. Where the window cannot move the cursor the
    // centre is never reached, and counting from it would turn the view
    // every call: the movement counts from where the cursor really stayed.
    int w, h;
    glfwGetWindowSize(window, &w, &h);
    int cx = w / 2, cy = h / 2;
    PointerMove m;
    m.xpos = cx;
    m.ypos = cy;
    // The position must be read before the cursor is put back at the centre, or the movement would
    // be lost.
    glfwGetCursorPos(window, &m.xpos, &m.ypos);
    m.fromx = rested ? restx : cx;
    m.fromy = rested ? resty : cy;
    glfwSetCursorPos(window, cx, cy);
    // Reads the position back instead of assuming the centre, which sets the starting point for
    // the next call.
    restCursorHere(window);
    return m;
}

void chessf(EffectFrame f)
{
    // The spotlight leaves one-minus-destination-alpha blending on; over the
    // opaque image it would blank every letter of the overlay.
    glDisable(GL_BLEND);
    overlayProjection();

    PointerMove move = pointerMove(win);
    float sv, cv;
    mouseLook(move.xpos, move.ypos, move.fromx, move.fromy, &horizontal, &vertical, &sv, &cv);

    // The view turns before the eye moves, so the keys act along this call's direction, and both
    // are settled before the trace reads the camera.
    ViewFrame view = viewFrame(horizontal, sv, cv);
    camera.lookat = view.lookat;
    camera.up = view.up;
    camera.center = moveEye(camera.center, view, heldKeys(win));

    traceChess(view.right, f.fb);
    displayImageOpaque(f.fb, f.host->width, f.host->height);
    drawBlackout(f.time, f.host->width, f.host->height);

    drawVectorLines(view.right);
    // Counted before the line is drawn, so a new figure shows in the same frame.
    countFrame((float)f.host->clock(), &frame, &fps, &fpstime);
    drawFpsLine(fps);

    // Drops the overlay projection, so that it does not carry over into whatever is drawn next.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
}
