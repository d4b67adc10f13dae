/*
 * Frees the spotlight scene's arrays, builds the scene anew and zeroes its motion state.
 */
#include "play/restart.h"

#include <cstdlib>

#include "effects/spotlight.h"

void restartSpotlight(void)
{
    free(sceneaos.tris);
    free(sceneaos.spheres);
    authorSpotlightScene();
    buildSpotlightScene();
    velocity = 0;
    lastdiff = 0;
}
