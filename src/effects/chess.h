// The interactive ray-traced chess view: the mouse turns the camera, W, A, S
// and D move it, and the scene `chess` is traced every frame under a text
// overlay of the camera's vectors and the frame rate.
#pragma once

#include <cstdint>

#include "effect.h"
#include "raytrace/geometry.h"
#include "raytrace/scene.h"

struct GLFWwindow;

// ---------------------------------------------------------------------------
// State kept across calls, main thread only (the worker threads of a frame
// only read chess and camera). Never reset, also not when the effect runs
// again.
//  chess       the traced scene; nothing fills it, so every ray misses
//  camera      center moved by the keys; lookat and up rebuilt every call
//  horizontal  yaw in radians, unbounded
//  vertical    pitch in radians, within -1.5 to 1.5
//  frame       calls since the last frame-rate figure
//  fps         the figure on screen
//  fpstime     the host clock's time of that figure; negative until the
//              first call
//  restx,      where the previous call left the cursor, read back after
//  resty       putting it at the centre: the centre itself, unless the
//              window cannot move the cursor (no focus, no window manager)
//  rested      whether restx and resty are set; until then the centre
// ---------------------------------------------------------------------------
extern SceneAOS chess;
extern Camera camera;
extern float horizontal;
extern float vertical;
extern int frame;
extern int fps;
extern float fpstime;
extern double restx;
extern double resty;
extern bool rested;

// Start-up: put the camera at its start position (0.4, 1, 0).
void initChessCamera(void);

void chessf(EffectFrame f);

// Where the cursor is in `window` and where the previous call left it (see
// restx, resty); puts it back at the window's centre for the next call.
struct PointerMove {
    double xpos, ypos;
    double fromx, fromy;
};
PointerMove pointerMove(GLFWwindow* window);

// The movement keys held in `window` (MoveKeys bits).
int heldKeys(GLFWwindow* window);

// Counts the cursor's movement in window from where it is now, as if a call
// had just left it there: for a window that may not be able to centre it.
void restCursorHere(GLFWwindow* window);

// ---------------------------------------------------------------------------
// The arithmetic of a call, apart from the window.
// ---------------------------------------------------------------------------

// Mouse sensitivity in radians per screen unit.
const float MOUSE_SPEED = 0.005f;
// The steepest pitch the mouse can reach, up or down.
const float PITCH_LIMIT = 1.5f;

// Turns the view by the cursor's offset from (cx, cy), where the previous
// call left it: right raises *yaw, up (smaller y) raises *pitch, which stops
// at +-1.5. Returns the pitch's sine and cosine in *sv, *cv.
void mouseLook(double xpos, double ypos, double cx, double cy, float* yaw, float* pitch,
               float* sv, float* cv);

// The camera's forward, right and up vectors for yaw h and a pitch of sine
// sv, cosine cv. `right` points to the image's right; it is built a quarter
// turn of 1.57 (not pi/2) from the forward direction, so at zero yaw it
// leans slightly off the x axis.
struct ViewFrame {
    vec3 lookat;
    vec3 right;
    vec3 up;
};
ViewFrame viewFrame(float h, float sv, float cv);

// Keys held during a call.
enum MoveKeys {
    KEY_BIT_W = 1,
    KEY_BIT_S = 2,
    KEY_BIT_A = 4,
    KEY_BIT_D = 8,
};

// The eye after one call with `keys` held: one unit along lookat for W, back
// for S, along -right for A and right for D, each once whatever the frame
// time; opposite keys cancel.
vec3 moveEye(vec3 center, ViewFrame view, int keys);

// Counts one frame and, once more than a second has passed since the last
// figure (*since, the GLFW time of that figure; negative before the first),
// sets *rate to the frames per second since then and restarts *count.
void countFrame(float ctime, int* count, int* rate, float* since);

// The overlay at the lower left in freeglut's 8 x 13 font: `right` and the
// camera's lookat and up at raster heights 1, 3 and 7, and "FPS: n" at 9.
// Need the 0-100 overlay projection.
void drawVectorLines(vec3 right);
void drawFpsLine(int rate);

// Traces chess as the camera sees it, with `right`, into the xres x yres
// image fb, in parallel, lighting both faces of every surface.
void traceChess(vec3 right, uint8_t* fb);
