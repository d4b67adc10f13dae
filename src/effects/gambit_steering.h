// Steering gambit's eye, apart from the window: the view follows the
// scripted flight until the first movement, then the user's: it walks at a
// set speed whatever the frame rate, turns by the pointer's travel, and
// eases back onto the flight on R or after a few idle seconds. A restart of
// the effect (its time going back, as a loop does) keeps the user's view.
#pragma once

#include "effects/chess.h"
#include "raytrace/fast/dacrt_camera.h"

// Held keys, as bits: the chess view's W, A, S, D (KEY_BIT_*) and these.
enum GambitKeyBit {
    GAMBIT_KEY_FAST = 16,   // shift: walk faster
    GAMBIT_KEY_RETURN = 32, // R: back to the flight
};

// Walking speed in units a second (a board square is one unit), and how
// many times faster with shift.
const float GAMBIT_WALK_SPEED = 2.0f;
const float GAMBIT_FAST_FACTOR = 4.0f;
// A 300-pixel sweep of the pointer turns the view by 45 degrees.
const float GAMBIT_TURN_PER_PIXEL = 0.785398163f / 300;
// A frame longer than this moves the eye no farther than one this long: a
// stall does not throw the eye across the board.
const float GAMBIT_LONGEST_STEP = 0.25f;
// Seconds without input before the eye eases back onto the flight, and how
// long the easing takes.
const float GAMBIT_IDLE_RETURN = 5.0f;
const float GAMBIT_RETURN_TIME = 1.0f;

struct GambitSteering {
    bool active;      // the user's view (or easing back from it)
    float yaw, pitch; // as the chess view's horizontal and vertical
    vec3 eye;
    float lastTime;  // effect time of the last call; negative before the first
    float idle;      // seconds since the last input
    float returning; // seconds into the easing back; negative when not easing
    vec3 fromEye, fromForward; // where the easing started
};
GambitSteering gambitSteering(void);

// The view for a call at `time` of an effect of `length` seconds with the
// pointer's move and the held keys.
CameraView steerGambit(GambitSteering* s, float time, float length, PointerMove move, int keys, int width,
                       int height);
