#include "play/options.h"

#include <cstdio>

#include "effect_list.h"
#include "main2.h"

// A whole number from 1 to MAX_WINDOW_SIDE, digits only; *end is left on the
// first character after them.
static int parseSide(const char* s, const char** end)
{
    int value = 0;
    const char* digit = s;
    for (; *digit >= '0' && *digit <= '9'; digit++) {
        value = value * 10 + (*digit - '0');
        if (value > MAX_WINDOW_SIDE)
            return 0;
    }
    *end = digit;
    return digit == s ? 0 : value;
}

static int parseWindow(const char* text, int* width, int* height, std::string* error)
{
    const char* s = text;
    int w = parseSide(s, &s);
    int h = 0;
    if (w && *s == 'x')
        h = parseSide(s + 1, &s);
    if (!w || !h || *s) {
        *error = std::string("--window '") + text + "' is not WIDTHxHEIGHT with sides from 1 to " +
                 std::to_string(MAX_WINDOW_SIDE) + " pixels";
        return 0;
    }
    *width = w;
    *height = h;
    return 1;
}

std::string playUsage(void)
{
    return "usage: glimmerfall-play [options]\n"
           "Plays the demo's effects live, with its music.\n"
           "  --effects LIST  comma-separated effects to play instead of starter,greets,credits\n"
           "                  (" +
           effectNames() +
           ")\n"
           "  --loop          start the list again when it runs out\n"
           "  --window WxH    a window of W x H pixels instead of fullscreen\n"
           "  --list          print the effects and their lengths\n"
           "  --help          print this text\n"
           "In chessgame the mouse turns the view and W, A, S, D move it. Escape quits.\n";
}

std::string effectListing(void)
{
    std::string lines;
    for (int i = 0; effectName(i); i++) {
        char line[64];
        snprintf(line, sizeof line, "%-16s %g s\n", effectName(i), findEffect(effectName(i))->length);
        lines += line;
    }
    return lines;
}

int parsePlayOptions(int argc, const char* const* argv, PlayOptions* options, std::string* error)
{
    *options = PlayOptions();
    options->effects = {&starter, &greets, &credits};
    for (int i = 0; i < argc; i++) {
        std::string arg = argv[i];
        // Both --name value and --name=value.
        std::string name = arg;
        const char* value = nullptr;
        size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = argv[i] + equals + 1;
        }

        bool flag = name == "--help" || name == "-h" || name == "--list" || name == "--loop";
        if (flag) {
            if (value) {
                *error = name + " takes no value";
                return 2;
            }
            if (name == "--loop")
                options->loop = true;
            else if (name == "--list")
                options->list = true;
            else
                options->help = true;
            continue;
        }
        if (name != "--effects" && name != "--window") {
            *error = "unknown option '" + arg + "'";
            return 2;
        }
        if (!value) {
            if (i + 1 >= argc) {
                *error = name + " needs a value";
                return 2;
            }
            value = argv[++i];
        }
        int ok = name == "--effects" ? parseEffectList(value, &options->effects, error)
                                     : parseWindow(value, &options->width, &options->height, error);
        if (!ok)
            return 2;
    }
    return 0;
}
