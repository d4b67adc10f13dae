// The closing text effects: the greetings column and the credits.
#pragma once

#include <cstdint>

void greetsf(float time, uint8_t* fb);
void creditsf(float time, uint8_t* fb);
