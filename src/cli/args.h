// The command line of every program here: options as --name value or
// --name=value, numbers within stated bounds, and the same words for the
// same mistake in every tool. Each parser returns 1, or 0 with one line in
// *error that the program prints before it exits with USAGE_STATUS.
#pragma once

#include <cstddef>
#include <string>

// Exit status for anything wrong on the command line (nothing was done).
constexpr int USAGE_STATUS = 2;

struct OptionSpec {
    const char* name; // "--fps", "-h"
    bool takesValue;
};

// Walks argv (without the program name) from `next` on.
struct ArgCursor {
    int argc;
    const char* const* argv;
    int next;
};

enum NextOption { OPTION_FOUND, OPTIONS_END, OPTION_BAD };

// Reads the option at the cursor: *spec is its entry in specs, *value its
// value (null for a flag). OPTION_BAD, with the reason, for an unknown
// option, a value missing or one given to a flag.
NextOption nextOption(ArgCursor* cursor, const OptionSpec* specs, size_t count, const OptionSpec** spec,
                      const char** value, std::string* error);

// A whole number of plain digits from lo to hi (lo >= 0).
int parseWhole(const char* name, const char* text, long long lo, long long hi, long long* value, std::string* error);
int parseWholeInt(const char* name, const char* text, int lo, int hi, int* value, std::string* error);

// A decimal as a person types it: digits with at most one point, a leading
// minus only where lo is below 0; no exponents, hex, inf or nan, which
// strtod alone would take. From lo to hi.
int parseDecimal(const char* name, const char* text, double lo, double hi, double* value, std::string* error);

// WIDTHxHEIGHT, each side a whole number from 1 to its maximum.
int parseSize(const char* name, const char* text, int maxWidth, int maxHeight, int* width, int* height,
              std::string* error);

// Makes descriptors 0, 1 and 2 open (on /dev/null where they are closed), so
// that no file a program opens takes the place of its standard error and
// receives its messages. First thing in every main.
void keepStandardDescriptorsOpen(void);

enum PlainArgs { PLAIN_ARGS, PLAIN_HELP, PLAIN_BAD };

// For programs whose arguments are file names only (argv without the
// program name): PLAIN_HELP when one is --help or -h, PLAIN_BAD with the
// reason for any other that starts with a dash (a mistyped option, never a
// file to create), else PLAIN_ARGS. A lone "-" is a name: standard output.
PlainArgs plainArguments(int argc, const char* const* argv, std::string* error);
