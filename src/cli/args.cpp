/*
 * Turns command-line words into options and bounded values. nextOption walks the words through a
 * cursor that moves forward only and hands out pointers into argv, so argv must outlive them; a
 * caller then passes each value to one of the parse functions. Those check the spelling before
 * they convert, write their result only on success, and put the option name and the offending text
 * into the message. plainArguments serves programs without options, and
 * keepStandardDescriptorsOpen stands apart from the parsing.
 */
#include "cli/args.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static std::string quoted(const char* name, const char* text)
{
    return std::string(name) + " '" + text + "'";
}

NextOption nextOption(ArgCursor* cursor, const OptionSpec* specs, size_t count, const OptionSpec** spec,
                      const char** value, std::string* error)
{
    // At the end neither *spec nor *value is written, so the caller must test the result before
    // reading them.
    if (cursor->next >= cursor->argc)
        return OPTIONS_END;
    const char* arg = cursor->argv[cursor->next++];
    std::string name = arg;
    *value = nullptr;
    // Only a double dash splits, and at the first equals sign: "--out=a=b" gives the name "--out"
    // and the value "a=b", while "-o=a" is looked up whole.
    const char* equals = strncmp(arg, "--", 2) == 0 ? strchr(arg, '=') : nullptr;
    if (equals) {
        name.assign(arg, (size_t)(equals - arg));
        *value = equals + 1;
    }
    *spec = nullptr;
    for (size_t i = 0; i < count && !*spec; i++)
        if (name == specs[i].name)
            *spec = &specs[i];
    if (!*spec) {
        *error = std::string("unknown option '") + arg + "'";
        return OPTION_BAD;
    }
    // The test is on the pointer, not the text: a flag written "--flag=" has an empty value and is
    // still refused.
    if (!(*spec)->takesValue && *value) {
        *error = name + " takes no value";
        return OPTION_BAD;
    }
    // The next word is taken whatever it looks like, so "--shift -5" passes "-5" on. An empty
    // value from "--name=" also counts as given and is left to the value's parser.
    if ((*spec)->takesValue && !*value) {
        if (cursor->next >= cursor->argc) {
            *error = name + " needs a value";
            return OPTION_BAD;
        }
        *value = cursor->argv[cursor->next++];
    }
    return OPTION_FOUND;
}

static bool allDigits(const char* s)
{
    if (!*s)
        return false;
    for (; *s; s++)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

// Only digits with at most one point, and at least one digit.
static bool isPlainDecimal(const char* s)
{
    // "5." and ".5" both pass; the digit count is what refuses "." and the empty text.
    int digits = 0;
    int points = 0;
    for (; *s; s++) {
        if (*s >= '0' && *s <= '9')
            digits++;
        else if (*s == '.' && points == 0)
            points++;
        else
            return false;
    }
    return digits > 0;
}

// Returns 0 so that a parser can fail in a single return statement.
static int outOfRange(const char* name, const char* text, const std::string& lo, const std::string& hi,
                      std::string* error)
{
    *error = quoted(name, text) + " must lie between " + lo + " and " + hi;
    return 0;
}

int parseWhole(const char* name, const char* text, long long lo, long long hi, long long* value, std::string* error)
{
    // Tested first to give the clearer message: "-5" is negative, whereas a lone "-" has no digits
    // and falls through to the next test.
    if (text[0] == '-' && allDigits(text + 1)) {
        *error = quoted(name, text) + " is negative";
        return 0;
    }
    if (!allDigits(text)) {
        *error = quoted(name, text) + " is not a whole number";
        return 0;
    }
    // Digits are added while the number stays within bounds, so nothing
    // overflows however long the text is.
    long long n = 0;
    for (const char* s = text; *s; s++) {
        n = n * 10 + (*s - '0');
        if (n > hi)
            return outOfRange(name, text, std::to_string(lo), std::to_string(hi), error);
    }
    // The lower bound has to wait for the last digit: with lo 10, "25" passes through 2 on its
    // way.
    if (n < lo)
        return outOfRange(name, text, std::to_string(lo), std::to_string(hi), error);
    *value = n;
    return 1;
}

int parseWholeInt(const char* name, const char* text, int lo, int hi, int* value, std::string* error)
{
    // Both bounds are ints, so a number that passes them fits the cast below.
    long long n = 0;
    if (!parseWhole(name, text, lo, hi, &n, error))
        return 0;
    *value = (int)n;
    return 1;
}

static std::string decimalText(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

int parseDecimal(const char* name, const char* text, double lo, double hi, double* value, std::string* error)
{
    bool minus = text[0] == '-';
    // The sign is skipped for this check only; strtod later reads the text with it.
    if (!isPlainDecimal(text + (minus ? 1 : 0))) {
        *error = quoted(name, text) + " is not a number";
        return 0;
    }
    if (minus && lo >= 0) {
        *error = quoted(name, text) + " is negative";
        return 0;
    }
    // A hundred digits parse to inf, which the bounds then refuse.
    double n = strtod(text, nullptr);
    // Written as a negation so that a NaN, for which every comparison is false, would be refused
    // too.
    if (!(n >= lo && n <= hi))
        return outOfRange(name, text, decimalText(lo), decimalText(hi), error);
    *value = n;
    return 1;
}

// A side from 1 to max, digits only; *end is left on the first character
// after them. 0 when there is none or it is out of bounds.
static int parseSide(const char* s, int max, const char** end)
{
    int value = 0;
    const char* digit = s;
    for (; *digit >= '0' && *digit <= '9'; digit++) {
        value = value * 10 + (*digit - '0');
        if (value > max)
            return 0;
    }
    *end = digit;
    return digit == s ? 0 : value;
}

int parseSize(const char* name, const char* text, int maxWidth, int maxHeight, int* width, int* height,
              std::string* error)
{
    const char* s = text;
    int w = parseSide(s, maxWidth, &s);
    int h = 0;
    // For "640x480" the first call leaves s on the x and the second on the terminator. A side of 0
    // marks failure, so "0x480" never reaches the second call.
    if (w && *s == 'x')
        h = parseSide(s + 1, maxHeight, &s);
    // The test of *s refuses trailing text, as in "640x480p".
    if (!w || !h || *s) {
        *error = quoted(name, text) + " is not WIDTHxHEIGHT from 1x1 to " + std::to_string(maxWidth) + "x" +
                 std::to_string(maxHeight) + " pixels";
        return 0;
    }
    *width = w;
    *height = h;
    return 1;
}

void keepStandardDescriptorsOpen(void)
{
    // open() returns the lowest free descriptor: each closed one of 0-2 is
    // filled in turn, and the first that lands above 2 shows none is.
    for (;;) {
        int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return;
        if (fd > 2) {
            close(fd);
            return;
        }
        // Inherited by ffmpeg and the like, as a real standard stream would be.
        fcntl(fd, F_SETFD, 0);
    }
}

PlainArgs plainArguments(int argc, const char* const* argv, std::string* error)
{
    // Help is searched for in a pass of its own, so it wins even when a mistyped option comes
    // before it.
    for (int i = 0; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return PLAIN_HELP;
    }
    for (int i = 0; i < argc; i++) {
        if (argv[i][0] == '-' && argv[i][1] != '\0') {
            *error = std::string("unknown option '") + argv[i] + "'";
            return PLAIN_BAD;
        }
    }
    return PLAIN_ARGS;
}
