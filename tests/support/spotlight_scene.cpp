/*
 * Builds the global sceneaos when it has no spheres yet, and holds sphere 0 still through lastdiff
 * and velocity.
 */
#include "support/spotlight_scene.h"

#include "effects/spotlight.h"

void ensureSpotlightScene()
{
    if (sceneaos.spheres)
        return;
    authorSpotlightScene();
    buildSpotlightScene();
}

void holdBall(float y, float time)
{
    ensureSpotlightScene();
    sceneaos.spheres[0].origin.y = y;
    lastdiff = time;
    velocity = -acceleration;
}
