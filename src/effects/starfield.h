// The grid star field and the (empty) plasma effect.
#pragma once

#include <cstdint>

#include "effects/intro.h"

// 10 x 10 x 10 grid of stars, filled at start-up, never moved.
extern Star newfield[1000];

void initGridField(void);
void starfield3df(float time, uint8_t* fb);
void plasmaf(float time, uint8_t* fb);
