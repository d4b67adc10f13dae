/*
 * Turns the argument list into a RenderOptions in one pass, then checks what was asked for as a
 * whole. The loop hands each option to nextOption with the SPECS table, and the name that comes
 * back picks the parser that writes the value. A Seen record kept beside the options remembers
 * what was given, which the values alone cannot tell because defaults fill them from the start.
 * Help and version end the parse at once, before the combination check, so they need no file
 * names.
 */
#include "render/options.h"

#include <cstring>

#include "cli/args.h"

std::string renderUsage(void)
{
    return "usage: glimmerfall-render MODEL.obj OUT.png [options]\n"
           "  --size WxH          image size, multiples of 4 (default 1920x1080)\n"
           "  --eye X,Y,Z         camera position, with --look, in the model's units;\n"
           "  --look X,Y,Z        without them the model's box is framed from above-front\n"
           "  --fov DEG           vertical field of view in degrees (default 40)\n"
           "  --light X,Y,Z       a point light there with shadows (default: one above-front)\n"
           "  --headlight         a light at the eye, without shadows\n"
           "  --threads N         threads to trace with (default: one per processor)\n"
           "  --watertight on|off the watertight triangle test (default on) or the standard one\n"
           "  --version, --help\n";
}

namespace {

// The flag says whether the option takes a value. A new option with a value also needs its own
// branch in applyOption, whose last line treats whatever is left as --watertight.
const OptionSpec SPECS[] = {
    {"--help", false}, {"-h", false},    {"--version", false},   {"--size", true},   {"--eye", true},
    {"--look", true},  {"--fov", true},  {"--light", true},      {"--headlight", false},
    {"--threads", true}, {"--watertight", true},
};

// "X,Y,Z": three decimals.
int parsePoint(const char* name, const char* text, double* point, std::string* error)
{
    std::string rest = text;
    for (int k = 0; k < 3; k++) {
        size_t comma = rest.find(',');
        // The first two numbers must have a comma after them and the third must not: "1,2" fails
        // at k = 1 and "1,2,3,4" at k = 2.
        if ((k < 2) != (comma != std::string::npos)) {
            *error = std::string(name) + " '" + text + "' is not three numbers X,Y,Z";
            return 0;
        }
        // In the last round comma is npos, so substr takes all that remains.
        std::string part = rest.substr(0, comma);
        if (!parseDecimal(name, part.c_str(), -MAX_RENDER_COORDINATE, MAX_RENDER_COORDINATE, &point[k], error))
            return 0;
        rest = k < 2 ? rest.substr(comma + 1) : "";
    }
    return 1;
}

int parseImageSize(const char* text, RenderOptions* o, std::string* error)
{
    if (!parseSize("--size", text, MAX_RENDER_SIDE, MAX_RENDER_SIDE, &o->width, &o->height, error))
        return 0;
    // 1920x1080 passes, as both sides divide by 4; 1918x1080 does not, as 1918 leaves 2.
    if (o->width % RENDER_SIZE_STEP == 0 && o->height % RENDER_SIZE_STEP == 0)
        return 1;
    *error = std::string("--size '") + text + "' must be multiples of " + std::to_string(RENDER_SIZE_STEP) +
             " in width and height";
    return 0;
}

// A word that is neither on nor off leaves false in *value, so the caller must go by the result.
int parseSwitch(const char* name, const char* text, bool* value, std::string* error)
{
    *value = strcmp(text, "on") == 0;
    if (*value || strcmp(text, "off") == 0)
        return 1;
    *error = std::string(name) + " '" + text + "' is not on or off";
    return 0;
}

// One option with its value into *o; the flags are set by the caller.
int applyOption(const std::string& name, const char* value, RenderOptions* o, bool* hasEye, bool* hasLook,
                std::string* error)
{
    if (name == "--size")
        return parseImageSize(value, o, error);
    // The assignment yields true, so the point is parsed in any case. The flag records that the
    // option was given, even for a point equal to the default 0,0,0.
    if (name == "--eye")
        return (*hasEye = true) && parsePoint("--eye", value, o->eye, error);
    if (name == "--look")
        return (*hasLook = true) && parsePoint("--look", value, o->look, error);
    if (name == "--fov")
        return parseDecimal("--fov", value, 1, 179, &o->fovDegrees, error);
    if (name == "--light") {
        o->light = LIGHT_AT;
        return parsePoint("--light", value, o->lightAt, error);
    }
    if (name == "--threads")
        return parseWholeInt("--threads", value, 1, 4096, &o->threads, error);
    return parseSwitch("--watertight", value, &o->watertight, error);
}

} // namespace

namespace {

// What the command line held. The two lights are kept apart here because RenderOptions has room
// for one kind of light, where a later option overwrites an earlier one.
struct Seen {
    bool eye, look, light, headlight;
    int positional;
};

// The first name is the model and the second the picture; a third is refused.
int takePositional(const char* arg, RenderOptions* o, Seen* seen, std::string* error)
{
    if (seen->positional == 2) {
        *error = std::string("unexpected argument '") + arg + "' after MODEL.obj and OUT.png";
        return 0;
    }
    (seen->positional++ == 0 ? o->model : o->out) = arg;
    return 1;
}

// What the options cannot ask for together.
int checkCombination(const RenderOptions& o, const Seen& seen, std::string* error)
{
    // The tests run in order and the first that applies gives the message, so missing file names
    // are reported ahead of clashing options.
    if (seen.positional < 2)
        *error = seen.positional == 0 ? "MODEL.obj and OUT.png are required" : "OUT.png is required";
    else if (seen.eye != seen.look)
        *error = seen.eye ? "--eye needs --look" : "--look needs --eye";
    else if (seen.eye && o.eye[0] == o.look[0] && o.eye[1] == o.look[1] && o.eye[2] == o.look[2])
        *error = "--eye and --look are the same point";
    else if (seen.light && seen.headlight)
        *error = "--light and --headlight cannot be combined";
    else
        return 1;
    return 0;
}

// A lone "-" is not an option and is taken as a file name.
bool isOption(const char* arg)
{
    return arg[0] == '-' && arg[1] != 0;
}

} // namespace

int parseRenderOptions(int argc, const char* const* argv, RenderOptions* options, std::string* error)
{
    *options = RenderOptions();
    Seen seen = {false, false, false, false, 0};
    ArgCursor cursor = {argc, argv, 0};
    bool optionsEnded = false;
    while (cursor.next < argc) {
        const char* arg = argv[cursor.next];
        // After "--" even an argument with a leading dash is a file name, which lets a model
        // called "-a.obj" be named.
        if (optionsEnded || !isOption(arg)) {
            cursor.next++;
            if (!takePositional(arg, options, &seen, error))
                return USAGE_STATUS;
            continue;
        }
        if (strcmp(arg, "--") == 0) {
            optionsEnded = true;
            cursor.next++;
            continue;
        }
        const OptionSpec* spec;
        const char* value;
        if (nextOption(&cursor, SPECS, sizeof SPECS / sizeof SPECS[0], &spec, &value, error) != OPTION_FOUND)
            return USAGE_STATUS;
        const std::string name = spec->name;
        if (name == "--help" || name == "-h" || name == "--version") {
            (name == "--version" ? options->version : options->help) = true;
            return 0;
        }
        seen.light = seen.light || name == "--light";
        seen.headlight = seen.headlight || name == "--headlight";
        if (name == "--headlight")
            options->light = LIGHT_HEAD;
        else if (!applyOption(name, value, options, &seen.eye, &seen.look, error))
            return USAGE_STATUS;
    }
    // Looking at --eye alone is enough, because the check on the next line refuses either of --eye
    // and --look without the other.
    options->hasView = seen.eye;
    return checkCombination(*options, seen, error) ? 0 : USAGE_STATUS;
}
