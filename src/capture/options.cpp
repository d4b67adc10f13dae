/*
 * Turns the command line into a CaptureOptions and words the usage text. Parsing starts from the
 * defaults and takes one option at a time; those with a value go to applyOption, which tries the
 * encoder's options first and then its own. The helpers report a refusal as 0 with a message, and
 * the first refusal ends the parsing. Once the arguments run out, checkCombination judges the
 * options together, so their order on the line does not matter to it.
 */
#include "capture/options.h"

#include <cstdio>
#include <cstring>

#include "cli/args.h"
#include "effect_list.h"
#include "effect_library.h"

// Together with MAX_SECONDS this bounds a frame number at 1e9 * 1000 = 1e12, which fits easily in
// the int64_t that the plan converts it to.
static const int MAX_FPS = 1000;
// Nothing in a demo lasts longer; a hundred digits would parse to inf.
static const double MAX_SECONDS = 1e9;

// %g keeps six significant digits and drops trailing zeros, so 25.30 reads "25.3 s".
static std::string secondsText(double seconds)
{
    char text[32];
    snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

static std::string presetNames(void)
{
    std::string names;
    // A null entry ends X264_PRESETS; the other loops over it rely on that too.
    for (int i = 0; X264_PRESETS[i]; i++)
        names += std::string(i ? ", " : "") + X264_PRESETS[i];
    return names;
}

// The preset names for the usage text, indented under the option's text.
static std::string presetLines(void)
{
    const std::string indent = "                    ";
    std::string lines, line;
    for (int i = 0; X264_PRESETS[i]; i++) {
        // Starts a new line when the next name would not fit. The separator is not counted, so a
        // line of joined names can reach 60 characters before its closing comma.
        if (!line.empty() && line.size() + strlen(X264_PRESETS[i]) > 58) {
            lines += indent + line + ",\n";
            line.clear();
        }
        line += std::string(line.empty() ? "" : ", ") + X264_PRESETS[i];
    }
    // The loop stores a line only when another name overflows it, so the last one is still pending
    // here.
    return lines + indent + line + "\n";
}

std::string captureUsage(void)
{
    // The defaults, effect names and size limits are taken from the code that uses them, so the
    // text follows when they change.
    return "usage: glimmerfall-capture --out DIR [options]\n"
           "  --out DIR         write DIR/frame-NNNNNN.png and DIR/audio.wav\n"
           "  --effects LIST    comma-separated effects to queue instead of " +
           defaultTimelineText() +
           "\n"
           "                    (" +
           effectNames() +
           ")\n"
           "  --fps N           frames per second of timeline time (default 60)\n"
           "  --from S, --to S  write only the frames whose time lies in [S, S] (seconds);\n"
           "                    before S (or the first --at) only effects whose pictures\n"
           "                    depend on their earlier frames draw, from the start:\n"
           "                    " +
           statefulEffectNames() +
           "; the others start at S at once\n"
           "  --at S            write only the first frame at or after S; repeatable; the\n"
           "                    file names then carry the frame number\n"
           "  --video FILE.mp4  also encode the frames and the audio with ffmpeg (a new file\n"
           "                    ending in .mp4, not a link)\n"
           "  --crf N           the video's quality: x264's constant rate factor, 0 (lossless)\n"
           "                    to 51 (default " +
           std::to_string(VideoEncoding().crf) +
           ")\n"
           "  --preset NAME     x264's speed preset (default " +
           VideoEncoding().preset + "), fastest first:\n" + presetLines() +
           "  --overwrite       remove the frames and audio.wav of an earlier capture from DIR\n"
           "                    first (without it such a folder is refused); other files stay;\n"
           "                    and let --video replace an existing file\n"
           "  --size WxH        frames of W x H pixels, each a multiple of 4, up to " +
           std::to_string(MAX_FRAME_WIDTH) + "x" + std::to_string(MAX_FRAME_HEIGHT) +
           ",\n"
           "                    for gambit (default 1920x1080, the only size of the demo's effects)\n"
           "  --hud off         leave gambit's overlay lines (lighting, triangles, frame rate)\n"
           "                    out of the frames (--hud on, the default, keeps them)\n"
           "  --version         print the version\n";
}

// The flag tells whether the option takes a value. An option added here also needs its own branch
// below: a name that no branch knows falls through to the end of applyOption, where its value is
// read as seconds and stored as an --at time.
static const OptionSpec SPECS[] = {
    {"--help", false}, {"-h", false},     {"--version", false}, {"--overwrite", false}, {"--out", true}, {"--effects", true},
    {"--fps", true},   {"--from", true},  {"--to", true},         {"--at", true},  {"--video", true},
    {"--crf", true},   {"--preset", true},
    {"--size", true},  {"--hud", true},
};

// x264's highest constant rate factor.
static const int MAX_CRF = 51;

// --crf and --preset into options->encoding. Returns -1 for other options.
static int applyEncodingOption(const std::string& name, const char* value, CaptureOptions* options,
                               std::string* error)
{
    if (name != "--crf" && name != "--preset")
        return -1;
    // Set even when the value equals the default, since the encoding alone could not show
    // checkCombination that --crf or --preset was given without --video.
    options->encodingGiven = true;
    if (name == "--crf")
        return parseWholeInt("--crf", value, 0, MAX_CRF, &options->encoding.crf, error);
    // The name must match a preset exactly, in case as well.
    for (int i = 0; X264_PRESETS[i]; i++)
        if (X264_PRESETS[i] == std::string(value)) {
            options->encoding.preset = value;
            return 1;
        }
    *error = "--preset '" + std::string(value) + "' is not one of x264's presets: " + presetNames();
    return 0;
}

// --size WxH: sides the tracer's packets divide.
static int applySize(const char* value, CaptureOptions* options, std::string* error)
{
    if (!parseSize("--size", value, MAX_FRAME_WIDTH, MAX_FRAME_HEIGHT, &options->width, &options->height, error))
        return 0;
    // 1280x720 passes, but 1922x1080 is refused although it lies within the limits, because 1922
    // leaves 2 when divided by 4.
    if (options->width % FRAME_SIDE_STEP == 0 && options->height % FRAME_SIDE_STEP == 0)
        return 1;
    *error = "--size '" + std::string(value) + "' must be multiples of " + std::to_string(FRAME_SIDE_STEP) +
             " in width and height";
    return 0;
}

static int applyHud(const char* value, CaptureOptions* options, std::string* error)
{
    const std::string word = value;
    if (word == "on" || word == "off") {
        options->hud = word == "on";
        return 1;
    }
    *error = "--hud '" + word + "' is neither on nor off";
    return 0;
}

// One option with its value into *options.
static int applyOption(const std::string& name, const char* value, CaptureOptions* options, std::string* error)
{
    double seconds = 0;
    // 0 and 1 are final answers for --crf and --preset; -1 means that the name is another option,
    // so the search goes on below.
    const int encoding = applyEncodingOption(name, value, options, error);
    if (encoding >= 0)
        return encoding;
    if (name == "--out") {
        options->out = value;
        // An empty string stands for "not given" in checkCombination, so an empty value is refused
        // here, where the message can say what is wrong.
        if (!options->out.empty())
            return 1;
        *error = "--out needs a folder";
        return 0;
    }
    if (name == "--video") {
        options->video = value;
        // Let through, an empty name would look like no --video at all.
        if (!options->video.empty())
            return 1;
        *error = "--video needs a file name";
        return 0;
    }
    if (name == "--effects")
        return parseEffectList(value, &options->effects, error);
    if (name == "--size")
        return applySize(value, options, error);
    if (name == "--hud")
        return applyHud(value, options, error);
    // The lower bound of 1 matters: the plan divides by fps.
    if (name == "--fps")
        return parseWholeInt("--fps", value, 1, MAX_FPS, &options->fps, error);
    // What remains are the options that take seconds: --from, --to and --at. Negative times are
    // out of range.
    if (!parseDecimal(name.c_str(), value, 0, MAX_SECONDS, &seconds, error))
        return 0;
    // The flag is kept beside the time because 0 is a valid time: --to 0 asks for the frame at 0
    // alone, while no --to means up to the end of the queue.
    if (name == "--from")
        options->hasFrom = true, options->from = seconds;
    else if (name == "--to")
        options->hasTo = true, options->to = seconds;
    else
        options->at.push_back(seconds);
    return 1;
}

// The first effect of the list that cannot draw at the size asked for, or
// null.
static const char* fixedSizeEffect(const CaptureOptions& options)
{
    // The default size suits every effect, so the list matters only when --size changed it.
    if (options.width == (int)xscr && options.height == (int)yscr)
        return nullptr;
    for (const Effect* effect : options.effects)
        if (!drawsAtAnySize(effect))
            return nameOfEffect(effect);
    return nullptr;
}

// What the options cannot ask for together.
static int checkCombination(const CaptureOptions& options, std::string* error)
{
    // Looked up first but reported last: the chain below gives one message, for the first rule
    // broken. Equal bounds are allowed, so --from 2 --to 2 at 60 fps asks for frame 120 alone.
    const char* fixed = fixedSizeEffect(options);
    if (options.out.empty())
        *error = "--out DIR is required";
    else if (options.hasFrom && options.hasTo && options.from > options.to)
        *error = "--from " + secondsText(options.from) + " lies after --to " + secondsText(options.to);
    else if (!options.at.empty() && (options.hasFrom || options.hasTo))
        *error = "--at picks single frames; it cannot be combined with --from or --to";
    else if (options.encodingGiven && options.video.empty())
        *error = "--crf and --preset set how --video encodes; they need --video";
    else if (!options.at.empty() && !options.video.empty())
        *error = "--video needs a continuous run of frames; it cannot be combined with --at";
    else if (fixed)
        *error = std::string(fixed) + " draws at 1920x1080 only; --size " + std::to_string(options.width) + "x" +
                 std::to_string(options.height) + " is for gambit";
    else
        return 1;
    return 0;
}

int parseCaptureOptions(int argc, const char* const* argv, CaptureOptions* options, std::string* error)
{
    *options = CaptureOptions();
    // This queue stands unless --effects is given.
    options->effects = defaultTimeline();
    ArgCursor cursor = {argc, argv, 0};
    const OptionSpec* spec;
    const char* value;
    for (;;) {
        NextOption next = nextOption(&cursor, SPECS, sizeof SPECS / sizeof SPECS[0], &spec, &value, error);
        if (next == OPTIONS_END)
            break;
        if (next == OPTION_BAD)
            return USAGE_STATUS;
        std::string name = spec->name;
        // Returns at once, so --help works without --out and whatever follows it is not read. A
        // bad option before it has already been refused.
        if (name == "--help" || name == "-h") {
            options->help = true;
            return 0;
        }
        if (name == "--version") {
            options->version = true;
            return 0;
        }
        if (name == "--overwrite")
            options->overwrite = true;
        else if (!applyOption(name, value, options, error))
            return USAGE_STATUS;
    }
    // Reached only when all arguments have been read, which lets --video come after --crf on the
    // line.
    return checkCombination(*options, error) ? 0 : USAGE_STATUS;
}
