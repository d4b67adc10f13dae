// The closing text effects: the greetings column and the credits.
#pragma once

#include "effect.h"

void greetsf(EffectFrame f);
void creditsf(EffectFrame f);
