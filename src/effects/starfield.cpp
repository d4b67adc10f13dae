#include "effects/starfield.h"

Star newfield[1000];

void initGridField(void)
{
}

void starfield3df(float, uint8_t*)
{
}

void plasmaf(float, uint8_t*)
{
}
