// The grid star field and the (empty) plasma effect.
#pragma once

#include <cstdint>

#include "effect.h"
#include "effects/intro.h"

// 10 x 10 x 10 grid of stars, filled at start-up, never moved.
extern Star newfield[1000];

void initGridField(void);
void starfield3df(EffectFrame f);
void plasmaf(EffectFrame f);
