// The interactive ray-traced chess view.
#pragma once

#include <cstdint>

// Start-up: put the camera at its start position.
void initChessCamera(void);

void chessf(float time, uint8_t* fb);
