#include "capture/options.h"

#include <cstdio>
#include <cstdlib>

#include "effect_list.h"
#include "main2.h"

static const int MAX_FPS = 1000;

static std::string secondsText(double seconds)
{
    char text[32];
    snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// Only what a person types for a time: digits with an optional fraction. No
// signs, exponents, hex, inf or nan, which strtod alone would accept.
static int isPlainDecimal(const char* s)
{
    int digits = 0;
    int points = 0;
    for (; *s; s++) {
        if (*s >= '0' && *s <= '9')
            digits++;
        else if (*s == '.' && points == 0)
            points++;
        else
            return 0;
    }
    return digits > 0;
}

int parseSeconds(const char* text, double* seconds, std::string* error)
{
    if (text[0] == '-' && isPlainDecimal(text + 1)) {
        *error = std::string("'") + text + "' is negative";
        return 0;
    }
    if (!isPlainDecimal(text)) {
        *error = std::string("'") + text + "' is not a number of seconds";
        return 0;
    }
    *seconds = strtod(text, nullptr);
    // A hundred digits parse to inf; nothing that long is a time in a demo.
    if (*seconds > 1e9) {
        *error = std::string("'") + text + "' is too large";
        return 0;
    }
    return 1;
}

static int parseFps(const char* text, int* fps, std::string* error)
{
    if (text[0] == '-' && isPlainDecimal(text + 1)) {
        *error = std::string("--fps '") + text + "' is negative";
        return 0;
    }
    int value = 0;
    const char* s = text;
    for (; *s >= '0' && *s <= '9'; s++) {
        value = value * 10 + (*s - '0');
        if (value > MAX_FPS)
            break;
    }
    if (s == text || (*s && !(*s >= '0' && *s <= '9'))) {
        *error = std::string("--fps '") + text + "' is not a whole number";
        return 0;
    }
    if (value < 1 || value > MAX_FPS) {
        *error = std::string("--fps '") + text + "' must lie between 1 and " + std::to_string(MAX_FPS);
        return 0;
    }
    *fps = value;
    return 1;
}

std::string captureUsage(void)
{
    return "usage: glimmerfall-capture --out DIR [options]\n"
           "  --out DIR         write DIR/frame-NNNNNN.png and DIR/audio.wav\n"
           "  --effects LIST    comma-separated effects to queue instead of starter,greets,credits\n"
           "                    (" +
           effectNames() +
           ")\n"
           "  --fps N           frames per second of timeline time (default 60)\n"
           "  --from S, --to S  write only the frames whose time lies in [S, S] (seconds)\n"
           "  --at S            write only the first frame at or after S; repeatable; the\n"
           "                    file names then carry the frame number\n"
           "  --video FILE.mp4  also encode the frames and the audio with ffmpeg\n"
           "  --overwrite       remove the frames and audio.wav of an earlier capture from DIR\n"
           "                    first (without it such a folder is refused); other files stay\n";
}

int parseCaptureOptions(int argc, const char* const* argv, CaptureOptions* options, std::string* error)
{
    *options = CaptureOptions();
    options->effects = {&starter, &greets, &credits};
    for (int i = 0; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options->help = true;
            return 0;
        }
        if (arg == "--overwrite") {
            options->overwrite = true;
            continue;
        }
        // Both --name value and --name=value.
        std::string name = arg;
        const char* value = nullptr;
        size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = argv[i] + equals + 1;
        }
        static const char* const withValue[] = {"--out", "--effects", "--fps", "--from", "--to", "--at", "--video"};
        bool known = false;
        for (const char* option : withValue)
            known = known || name == option;
        if (!known) {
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

        int ok = 1;
        if (name == "--out") {
            options->out = value;
            if (options->out.empty()) {
                *error = "--out needs a folder";
                ok = 0;
            }
        } else if (name == "--effects") {
            ok = parseEffectList(value, &options->effects, error);
        } else if (name == "--fps") {
            ok = parseFps(value, &options->fps, error);
        } else if (name == "--video") {
            options->video = value;
            if (options->video.empty()) {
                *error = "--video needs a file name";
                ok = 0;
            }
        } else {
            double seconds = 0;
            ok = parseSeconds(value, &seconds, error);
            if (!ok)
                *error = name + " " + *error;
            else if (name == "--from")
                options->hasFrom = true, options->from = seconds;
            else if (name == "--to")
                options->hasTo = true, options->to = seconds;
            else
                options->at.push_back(seconds);
        }
        if (!ok)
            return 2;
    }

    if (options->out.empty()) {
        *error = "--out DIR is required";
        return 2;
    }
    if (options->hasFrom && options->hasTo && options->from > options->to) {
        *error = "--from " + secondsText(options->from) + " lies after --to " + secondsText(options->to);
        return 2;
    }
    if (!options->at.empty() && (options->hasFrom || options->hasTo)) {
        *error = "--at picks single frames; it cannot be combined with --from or --to";
        return 2;
    }
    if (!options->at.empty() && !options->video.empty()) {
        *error = "--video needs a continuous run of frames; it cannot be combined with --at";
        return 2;
    }
    return 0;
}
