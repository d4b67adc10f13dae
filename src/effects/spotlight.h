// The ray-traced spotlight scene: a bouncing ball over a checker floor.
#pragma once

#include <cstdint>

// Start-up: author the floor triangles and the ball, then build the scene.
void authorSpotlightScene(void);
void buildSpotlightScene(void);

void spotlightf(float time, uint8_t* fb);
