// The render command's command line.
#pragma once

#include <string>

// The image's side: the camera traversal takes multiples of 4; beyond this a
// frame's hits and rays would not fit in a usual machine's memory.
constexpr int RENDER_SIZE_STEP = 4;
constexpr int MAX_RENDER_SIDE = 16384;
// Coordinates on the command line, in the model's units.
constexpr double MAX_RENDER_COORDINATE = 1e9;

enum RenderLight {
    LIGHT_ABOVE_FRONT, // a point light placed from the view, with shadows
    LIGHT_AT,          // a point light where --light says, with shadows
    LIGHT_HEAD,        // a light at the eye, no shadows
};

struct RenderOptions {
    std::string model, out;
    int width = 1920, height = 1080;
    bool hasView = false; // --eye and --look given
    double eye[3] = {0, 0, 0}, look[3] = {0, 0, 0};
    double fovDegrees = 40; // vertical
    RenderLight light = LIGHT_ABOVE_FRONT;
    double lightAt[3] = {0, 0, 0};
    int threads = 0; // 0: one per processor
    bool watertight = true;
    bool help = false, version = false;
};

// Parses the arguments after the program name. 0, or USAGE_STATUS with one
// line's reason in *error.
int parseRenderOptions(int argc, const char* const* argv, RenderOptions* options, std::string* error);

// The usage text, ending with a line feed.
std::string renderUsage(void);
