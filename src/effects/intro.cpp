#include "effects/intro.h"

Star field[1000];

void initStarField(void)
{
}

void moveStars(float)
{
}

void starterf(float, uint8_t*)
{
}
