#include "effects/chess.h"

void initChessCamera(void)
{
}

void chessf(float, uint8_t*)
{
}
