// The intro: a drifting random star field under four fading title lines.
#pragma once

#include <cstdint>

#include "effect.h"
#include "veclib.h"

struct Star {
    vec3 location;
    float speed;
};

// The intro's star field. Main thread only.
extern Star field[1000];

// Fills field from the random generator (3000 draws, start-up).
void initStarField(void);

// Moves every star of field by step along x (the frame loop passes the
// previous clock reading minus this one).
void moveStars(float step);

void starterf(EffectFrame f);
