#include "music/player.h"

std::map<int, std::map<int, int>>& effectsforpattern = *new std::map<int, std::map<int, int>>;

void thread(void)
{
}

void fillDefaultCues(void)
{
}
