#include "effects/intro.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdlib>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "globals.h"
#include "libfont.h"
#include "random.h"

Star field[1000];

void initStarField(void)
{
    for (Star& star : field) {
        // Three separate statements: the draws must go to x, y, z in order.
        float x = (float)(next() % 1000);
        float y = (float)(next() % 1000);
        float z = (float)(next() % 1000);
        star.location = vec_make(x, y, z);
        star.speed = 0;
    }
}

void moveStars(float step)
{
    for (Star& star : field)
        star.location.x += step;
}

namespace {

// The camera the stars are drawn with (GLU, on OpenGL's matrix stacks) and
// whose clip space gives them their brightness (GLM, on the CPU): one set of
// parameters, so the two cannot drift apart.
struct IntroCamera {
    float fovy; // degrees
    float aspect;
    float zNear, zFar;
    float eye[3], centre[3], up[3];
};

const IntroCamera introView = {45, 1.7777778f, 0.001f, 1000, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

glm::mat4 clipFromWorld()
{
    const IntroCamera& c = introView;
    return glm::perspective(glm::radians(c.fovy), c.aspect, c.zNear, c.zFar) *
           glm::lookAt(glm::vec3(c.eye[0], c.eye[1], c.eye[2]), glm::vec3(c.centre[0], c.centre[1], c.centre[2]),
                       glm::vec3(c.up[0], c.up[1], c.up[2]));
}

// The projection becomes the camera's; the model-view matrix is multiplied
// by its look-at.
void applyCamera()
{
    const IntroCamera& c = introView;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(c.fovy, c.aspect, c.zNear, c.zFar);
    glMatrixMode(GL_MODELVIEW);
    gluLookAt(c.eye[0], c.eye[1], c.eye[2], c.centre[0], c.centre[1], c.centre[2], c.up[0], c.up[1], c.up[2]);
}

struct TitleLine {
    const char* text;
    float scale, xoff, yoff;
};

const TitleLine lines[4] = {
    {"korvel presents", 1, 50, 98},
    {"GLIMMERFALL", 8, 75, 75},
    {"for voxmeet", 1.5f, 85, 2.5f},
    {"made with 100% organic recycled demo parts", 1.5f, 50, 65},
};

// Stars nearer than about 100 units are dimmer the nearer they are: the grey
// level is a hundredth of the star's clip-space depth.
void drawStars()
{
    const glm::mat4 toClip = clipFromWorld();
    for (const Star& star : field) {
        vec3 p = star.location;
        float g = 0.01f * (toClip * glm::vec4(p.x, p.y, p.z, 1)).z;
        glColor3f(g, g, g);
        glPointSize(10);
        glBegin(GL_POINTS);
        glVertex3f(p.x, p.y, p.z);
        glEnd();
    }
}

// The whole-window overlay of the last 0.2 s: one pixel zoomed to the window
// at the initial raster position (the lower-left corner, depth 0, so it lies
// in front of everything).
void drawFlash(float time, const EffectHost* host)
{
    float flash = 5 * clip(time - 25.2f, 0, 0.2f);
    if (!(flash > 0 && flash < 1))
        return;
    uint8_t level = (uint8_t)(int)(flash * 255);
    const uint8_t pixel[4] = {level, level, level, level};
    glPixelZoom((float)host->width, (float)host->height);
    glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}

} // namespace

void starterf(EffectFrame f)
{
    const float time = f.time;
    glViewport(0, 0, 1920, 1080);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    applyCamera();
    drawStars();

    glColor3f(1, 1, 1);
    overlayProjection();

    const float fade[4] = {
        clip(time, 0, 0.8f),
        cmul * clip(time - 6, 0, 1),
        0.5f * clip(time - 4, 0, 0.8f),
        0.5f * clip(time - 18.5f, 0, 0.8f),
    };
    Texture text[4];
    for (int i = 0; i < 4; i++) {
        vec3 colour = vec_make(fade[i], fade[i], fade[i]);
        text[i] = textLine(lines[i].text, colour, lines[i].scale, lines[i].xoff, lines[i].yoff);
    }
    // The boxes around the letters are opaque: blending stays off and the
    // images are transparent black where there is no glyph.
    for (const Texture& t : text)
        drawTextQuad(t, GL_LINEAR, f.host->width, f.host->height);
    for (Texture& t : text)
        free(t.data);

    drawFlash(time, f.host);
    glDisable(GL_DEPTH_TEST);
}
