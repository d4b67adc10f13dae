#include "effects/starfield.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include "libfont.h"

Star newfield[1000];

void initGridField(void)
{
    for (int a = 0; a < 10; a++)
        for (int b = 0; b < 10; b++)
            for (int c = 0; c < 10; c++) {
                Star& star = newfield[100 * a + 10 * b + c];
                star.location = vec_make(10.0f * a, 10.0f * b, 10.0f * c);
                star.speed = 0;
            }
}

void starfield3df(EffectFrame)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45, 1.3333334f, 0.1, 1000);
    glMatrixMode(GL_MODELVIEW);
    // Looking down +z with y up puts +x on the left: the grid, all at
    // non-negative x and y, fills the upper left quarter.
    gluLookAt(0, 0, 0, 0, 0, 1, 0, 1, 0);
    for (const Star& star : newfield) {
        glColor3f(1, 1, 1);
        glPointSize(10);
        glBegin(GL_POINTS);
        glVertex3f(star.location.x, star.location.y, star.location.z);
        glEnd();
    }

    glColor3f(1, 1, 1);
    overlayProjection();
}

void plasmaf(EffectFrame)
{
}
