#include "effects/spotlight.h"

void authorSpotlightScene(void)
{
}

void buildSpotlightScene(void)
{
}

void spotlightf(float, uint8_t*)
{
}
