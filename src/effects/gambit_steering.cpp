#include "effects/gambit_steering.h"

#include <cmath>

#include "effects/gambit_render.h"

namespace {

const int WALK_KEYS = KEY_BIT_W | KEY_BIT_S | KEY_BIT_A | KEY_BIT_D;

vec3 lookOf(float yaw, float pitch)
{
    return vec_make(sinf(yaw) * cosf(pitch), sinf(pitch), cosf(yaw) * cosf(pitch));
}

void aimAt(GambitSteering* s, vec3 forward)
{
    s->yaw = atan2f(forward.x, forward.z);
    s->pitch = asinf(fmaxf(-1.0f, fminf(1.0f, forward.y)));
}

// The user's view: turned by the pointer's travel, then moved for dt
// seconds along the view by the held keys.
CameraView walk(GambitSteering* s, PointerMove move, int keys, float dt, int width, int height)
{
    s->yaw += (float)(move.xpos - move.fromx) * GAMBIT_TURN_PER_PIXEL;
    s->pitch = fmaxf(-PITCH_LIMIT, fminf(PITCH_LIMIT, s->pitch + (float)(move.fromy - move.ypos) * GAMBIT_TURN_PER_PIXEL));
    const ViewFrame view = viewFrame(s->yaw, sinf(s->pitch), cosf(s->pitch));
    const float step = GAMBIT_WALK_SPEED * dt * (keys & GAMBIT_KEY_FAST ? GAMBIT_FAST_FACTOR : 1);
    const float ahead = (keys & KEY_BIT_W ? step : 0) - (keys & KEY_BIT_S ? step : 0);
    const float aside = (keys & KEY_BIT_D ? step : 0) - (keys & KEY_BIT_A ? step : 0);
    s->eye = vec_add(s->eye, vec_add(vec_mul(view.lookat, vec_dup(ahead)), vec_mul(view.right, vec_dup(aside))));
    CameraView v;
    v.cam.center = s->eye;
    v.cam.lookat = view.lookat;
    v.cam.up = view.up;
    v.right = view.right;
    v.width = width;
    v.height = height;
    return v;
}

// Part of the way from where the easing started to the flight's eye and
// direction now, smoothly; the user's view ends when it arrives.
CameraView easeBack(GambitSteering* s, vec3 eye, vec3 forward, int width, int height)
{
    const float x = fminf(1.0f, s->returning / GAMBIT_RETURN_TIME), k = x * x * (3 - 2 * x);
    if (k >= 1) {
        s->active = false;
        return gambitView(eye, forward, width, height);
    }
    s->eye = vec_add(s->fromEye, vec_mul(vec_sub(eye, s->fromEye), vec_dup(k)));
    vec3 between = vec_add(s->fromForward, vec_mul(vec_sub(forward, s->fromForward), vec_dup(k)));
    // Opposite directions meet in nothing: turn through the flight's then.
    const vec3 look = vec_length(between) > 1e-3f ? vec_norm(between) : forward;
    aimAt(s, look);
    return gambitView(s->eye, look, width, height);
}

} // namespace

GambitSteering gambitSteering(void)
{
    GambitSteering s;
    s.active = false;
    s.yaw = s.pitch = 0;
    s.eye = s.fromEye = s.fromForward = vec_make(0, 0, 0);
    s.lastTime = -1;
    s.idle = 0;
    s.returning = -1;
    return s;
}

CameraView steerGambit(GambitSteering* s, float time, float length, PointerMove move, int keys, int width,
                       int height)
{
    // A restart (time going back) keeps the view: no time passes then.
    const float elapsed = s->lastTime < 0 || time < s->lastTime ? 0 : time - s->lastTime;
    s->lastTime = time;
    vec3 eye, forward;
    gambitFlight(time, length, &eye, &forward);
    const bool moved = move.xpos != move.fromx || move.ypos != move.fromy || (keys & WALK_KEYS) != 0;
    if (!s->active && !moved)
        return gambitView(eye, forward, width, height);
    if (!s->active) {
        s->active = true;
        s->eye = eye;
        aimAt(s, forward);
        s->idle = 0;
        s->returning = -1;
    }
    s->idle = moved ? 0 : s->idle + elapsed;
    if (moved) {
        s->returning = -1;
    } else if (s->returning >= 0) {
        s->returning += elapsed;
    } else if ((keys & GAMBIT_KEY_RETURN) || s->idle >= GAMBIT_IDLE_RETURN) {
        s->returning = 0;
        s->fromEye = s->eye;
        s->fromForward = lookOf(s->yaw, s->pitch);
    }
    // Until the easing has begun to move, the user's view as it is.
    if (s->returning <= 0)
        return walk(s, move, keys, fminf(elapsed, GAMBIT_LONGEST_STEP), width, height);
    return easeBack(s, eye, forward, width, height);
}
