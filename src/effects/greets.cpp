#include "effects/greets.h"

void greetsf(float, uint8_t*)
{
}

void creditsf(float, uint8_t*)
{
}
