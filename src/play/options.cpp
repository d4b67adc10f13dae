/*
 * Turns the command line into a PlayOptions and builds the texts for --help and --list.
 * parsePlayOptions fills in the defaults, then takes one option at a time from nextOption and
 * passes its value to a parser that writes straight into the options. The first bad option ends
 * the parse, so after a failure the options may be partly filled. The window and frame-rate limits
 * in the usage text are the constants the parser checks, so those two agree.
 */
#include "play/options.h"

#include <cstdio>

#include "cli/args.h"
#include "effect_list.h"
#include "effect_library.h"

// Effect names, the default list, the window limits and the highest cap are put in at each call.
// The range of --scale and the 1920x1080 are plain text, so a change to MIN_SCALE or MAX_SCALE has
// to be made here too.
std::string playUsage(void)
{
    return "usage: glimmerfall-play [options]\n"
           "Plays the demo's effects live, with its music.\n"
           "  --effects LIST  comma-separated effects to play instead of " +
           defaultTimelineText() +
           "\n"
           "                  (" +
           effectNames() +
           ")\n"
           "  --loop          start the list again when it runs out\n"
           "  --window WxH    a window of W x H pixels instead of fullscreen (at most " +
           std::to_string(MAX_WINDOW_WIDTH) + "x" + std::to_string(MAX_WINDOW_HEIGHT) +
           ");\n"
           "                  the demo's effects draw at 1920x1080 and are fitted to the\n"
           "                  window, black bars where its shape differs; gambit traces\n"
           "                  at the window's own size\n"
           "  --scale F       trace gambit at F (0.25 to 1) of the window's size and scale it\n"
           "                  up, to hold the frame rate on a slow machine (default 1)\n"
           "  --vsync         wait for the display's refresh at each frame (the default)\n"
           "  --no-vsync      show each frame as soon as it is drawn\n"
           "  --fps-cap N     at most N frames a second (1 to " +
           std::to_string(MAX_FPS_CAP) +
           "), sleeping between them\n"
           "  --list          print the effects and their lengths\n"
           "  --help          print this text\n"
           "  --version       print the version\n"
           "In chessgame and gambit the mouse turns the view and W, A, S, D move it; in gambit\n"
           "shift walks faster, R (or five idle seconds) returns to the flight and L switches\n"
           "the ray-traced shadows and mirror board off and on. Space pauses and resumes (the\n"
           "music too), N and P go to the next and the previous effect of the list, M mutes,\n"
           "F12 writes what the window shows to a PNG in the current folder, F switches\n"
           "fullscreen on and off, H shows and hides a list of these keys. Escape quits.\n"
           "With --loop the music starts again each time the list does.\n"
           "Exit status: 0 when the list has played, 255 on Escape, 2 for options it cannot\n"
           "run with, 1 when there is no display to open a window on.\n";
}

std::string effectListing(void)
{
    std::string lines;
    // A null name marks the end of the library's list.
    for (int i = 0; effectName(i); i++) {
        char line[160];
        // Names are padded to 16 columns so the lengths line up. A line holds at most 159
        // characters: a longer description would be cut and lose its line feed. Every name listed
        // must be one that findEffect knows, since its length is read directly.
        snprintf(line, sizeof line, "%-16s %6g s  %s\n", effectName(i), findEffect(effectName(i))->length,
                 effectAbout(i));
        lines += line;
    }
    return lines;
}

// --vsync, --no-vsync and --fps-cap: how fast frames are shown.
static bool isFrameRateOption(const std::string& name)
{
    // An option added to specs but neither here nor in the parser's own chain would end in the
    // last branch there and show the help.
    return name == "--vsync" || name == "--no-vsync" || name == "--fps-cap";
}

// Returns 1 on success and 0 on a bad value, as the caller's ok expects. The cap and the refresh
// setting are separate fields, so both can hold at once.
static int parseFrameRateOption(const std::string& name, const char* value, PlayOptions* options,
                                 std::string* error)
{
    if (name == "--fps-cap")
        return parseWholeInt("--fps-cap", value, 1, MAX_FPS_CAP, &options->fpsCap, error);
    // No value is read for these two; the last one given wins, so --vsync --no-vsync leaves it
    // false.
    options->vsync = name == "--vsync";
    return 1;
}

int parsePlayOptions(int argc, const char* const* argv, PlayOptions* options, std::string* error)
{
    *options = PlayOptions();
    // Stands when no --effects is given.
    options->effects = defaultTimeline();
    // True marks the options whose value is read below.
    static const OptionSpec specs[] = {{"--help", false}, {"-h", false},       {"--list", false},
                                       {"--loop", false}, {"--effects", true}, {"--window", true},
                                       {"--version", false},
                                       {"--vsync", false}, {"--no-vsync", false}, {"--fps-cap", true},
                                       {"--scale", true}};
    // playMain passes argv + 1, so index 0 is already the first option, not the program name.
    ArgCursor cursor = {argc, argv, 0};
    const OptionSpec* spec;
    const char* value;
    for (;;) {
        NextOption next = nextOption(&cursor, specs, sizeof specs / sizeof specs[0], &spec, &value, error);
        if (next == OPTIONS_END)
            return 0;
        if (next == OPTION_BAD)
            return USAGE_STATUS;
        // The last branch takes what the others leave, --help and -h, so a new option needs a
        // branch of its own above it.
        std::string name = spec->name;
        // Plain switches cannot fail and leave this at 1; only the value parsers change it.
        int ok = 1;
        if (name == "--loop")
            options->loop = true;
        else if (name == "--list")
            options->list = true;
        else if (name == "--version")
            options->version = true;
        else if (name == "--effects")
            ok = parseEffectList(value, &options->effects, error);
        else if (isFrameRateOption(name))
            ok = parseFrameRateOption(name, value, options, error);
        else if (name == "--scale")
            ok = parseDecimal("--scale", value, MIN_SCALE, MAX_SCALE, &options->scale, error);
        else if (name == "--window")
            ok = parseSize("--window", value, MAX_WINDOW_WIDTH, MAX_WINDOW_HEIGHT, &options->width,
                           &options->height, error);
        else
            options->help = true;
        // Asking for --help does not end the loop, so a bad option after it still gives the usage
        // status.
        if (!ok)
            return USAGE_STATUS;
    }
}
