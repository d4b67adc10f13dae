// The command-line helper every program shares: both forms of an option,
// and numbers held to their bounds with the same words everywhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/args.h"

namespace {

// Of the three, "--n" alone takes a value. The walk below passes the count 3 by hand, so a new
// entry here goes unseen until that number grows with it.
const OptionSpec SPECS[] = {{"--flag", false}, {"--n", true}, {"-h", false}};

struct Walk {
    std::vector<const char*> args;
    std::string seen; // "name=value " per option, "name " per flag
    std::string error; // empty: every argument was taken
};

TEST(CliArgs, BothFormsAndEveryMistake)
{
    // "--n" takes the next argument whatever it looks like, so "--n --flag" yields the value
    // "--flag". The joined form splits at the first equals sign: "--n=a=b" gives "a=b". "--flag=1"
    // is a known name used wrongly, while "-h=1" is unknown as a whole, since the joined form is
    // not recognised for the short option.
    const Walk cases[] = {
        {{"--n", "5", "--flag", "--n=7", "-h"}, "--n=5 --flag --n=7 -h ", ""},
        {{"--n="}, "--n= ", ""},
        {{"--n", "--flag"}, "--n=--flag ", ""},
        {{"--n=a=b"}, "--n=a=b ", ""},
        {{"--n"}, "", "--n needs a value"},
        {{"--flag=1"}, "", "--flag takes no value"},
        {{"--bogus"}, "", "unknown option '--bogus'"},
        {{"--bogus=1"}, "", "unknown option '--bogus=1'"},
        {{"-h=1"}, "", "unknown option '-h=1'"},
        {{"file.txt"}, "", "unknown option 'file.txt'"},
    };
    for (const Walk& c : cases) {
        // The cursor borrows the case's array and starts at index 0, because these lists hold no
        // program name in front.
        ArgCursor cursor = {(int)c.args.size(), c.args.data(), 0};
        std::string seen, error;
        const OptionSpec* spec;
        const char* value;
        NextOption next;
        // Both the end of the arguments and a mistake stop the loop, so the last result is checked
        // afterwards. A flag leaves value null and prints its bare name; "--n=" gives an empty but
        // non-null value and prints "--n= ".
        while ((next = nextOption(&cursor, SPECS, 3, &spec, &value, &error)) == OPTION_FOUND)
            seen += std::string(spec->name) + (value ? std::string("=") + value : "") + " ";
        EXPECT_EQ(seen, c.seen) << c.args[0];
        EXPECT_EQ(next, c.error.empty() ? OPTIONS_END : OPTION_BAD) << c.args[0];
        EXPECT_EQ(error, c.error) << c.args[0];
    }
}

struct WholeCase {
    const char* text;
    long long value; // when error is empty
    const char* error;
};

TEST(CliArgs, WholeNumbersWithinBounds)
{
    // The wording depends on the kind of mistake: "-5" is called negative rather than out of
    // bounds, and a run of digits too long for long long still counts as a number outside the
    // bounds. Leading zeros are accepted, a plus sign or a leading space is not.
    const WholeCase cases[] = {
        {"1", 1, ""},
        {"1000", 1000, ""},
        {"0007", 7, ""},
        {"0", 0, "--fps '0' must lie between 1 and 1000"},
        {"1001", 0, "--fps '1001' must lie between 1 and 1000"},
        {"99999999999999999999999", 0, "--fps '99999999999999999999999' must lie between 1 and 1000"},
        {"-5", 0, "--fps '-5' is negative"},
        {"12.5", 0, "--fps '12.5' is not a whole number"},
        {"6o", 0, "--fps '6o' is not a whole number"},
        {"", 0, "--fps '' is not a whole number"},
        {"+3", 0, "--fps '+3' is not a whole number"},
        {" 3", 0, "--fps ' 3' is not a whole number"},
    };
    for (const WholeCase& c : cases) {
        // -1 lies outside 1 to 1000, so a success that never stored its result would fail the
        // value check.
        long long value = -1;
        std::string error;
        int ok = parseWhole("--fps", c.text, 1, 1000, &value, &error);
        EXPECT_EQ(error, c.error) << c.text;
        // The comparison is between an int and a bool, so success must be exactly 1, not just
        // non-zero.
        EXPECT_EQ(ok, *c.error == 0) << c.text;
        if (ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

struct DecimalCase {
    const char* text;
    // Only the lower bound varies by case; the upper one is 10 in the call below.
    double lo;
    double value;
    const char* error;
};

TEST(CliArgs, DecimalsAsPeopleTypeThem)
{
    // Far beyond the largest double, about 1.8e308. The string is named here so that the pointer
    // kept in the table stays valid through the loop.
    const std::string hundreds(400, '9');
    // A minus sign is refused as negative when the lower bound is 0, yet "-2.5" passes when it is
    // -10.
    const DecimalCase cases[] = {
        {"1.5", 0, 1.5, ""},
        {"2.", 0, 2, ""},
        {".5", 0, 0.5, ""},
        {"-2.5", -10, -2.5, ""},
        {"-1", 0, 0, "--t '-1' is negative"},
        {"11", -10, 0, "--t '11' must lie between -10 and 10"},
        {"1e3", 0, 0, "--t '1e3' is not a number"},
        {"nan", -10, 0, "--t 'nan' is not a number"},
        {"inf", 0, 0, "--t 'inf' is not a number"},
        {"-inf", -10, 0, "--t '-inf' is not a number"},
        {"1.2.3", 0, 0, "--t '1.2.3' is not a number"},
        {".", 0, 0, "--t '.' is not a number"},
        {"", 0, 0, "--t '' is not a number"},
        {"0x10", 0, 0, "--t '0x10' is not a number"},
        {hundreds.c_str(), 0, 0, nullptr},
    };
    for (const DecimalCase& c : cases) {
        double value = -1;
        std::string error;
        int ok = parseDecimal("--t", c.text, c.lo, 10, &value, &error);
        // A null error marks the 400-digit case, checked by a fragment of its message. The
        // continue is needed: the checks below would read through the null pointer.
        if (!c.error) {
            EXPECT_FALSE(ok) << "a number of 400 digits";
            EXPECT_NE(error.find("must lie between"), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(ok, *c.error == 0) << c.text;
        if (ok) {
            // Exact equality is sound here because 1.5, 2, 0.5 and -2.5 have exact binary forms.
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

struct SizeCase {
    const char* text;
    int width, height; // 0 x 0: refused
};

TEST(CliArgs, SizesWithinTheirLargest)
{
    // Each side has its own inclusive limit: 3840x2160 passes, and one pixel more on either side
    // is refused.
    const SizeCase cases[] = {
        {"960x540", 960, 540}, {"1x1", 1, 1},    {"3840x2160", 3840, 2160}, {"3841x2160", 0, 0},
        {"3840x2161", 0, 0},   {"0x540", 0, 0},  {"960", 0, 0},             {"960x", 0, 0},
        {"x540", 0, 0},        {"-960x540", 0, 0}, {"960x540x5", 0, 0},     {"99999999999x1", 0, 0},
    };
    for (const SizeCase& c : cases) {
        int w = -1, h = -1;
        std::string error;
        int ok = parseSize("--window", c.text, 3840, 2160, &w, &h, &error);
        EXPECT_EQ(ok, c.width != 0) << c.text;
        if (ok) {
            EXPECT_EQ(w, c.width) << c.text;
            EXPECT_EQ(h, c.height) << c.text;
        } else {
            // Malformed, zero and oversized input share this one message.
            EXPECT_EQ(error, std::string("--window '") + c.text + "' is not WIDTHxHEIGHT from 1x1 to 3840x2160 pixels");
        }
    }
}

struct PlainCase {
    std::vector<const char*> args;
    PlainArgs expected;
    const char* error; // for PLAIN_BAD
};

// Help wins wherever it stands (nothing is written), and a dash never
// becomes the name of a file to create; "-" alone is standard output.
TEST(CliArgs, FileNamesOnlyWithHelp)
{
    // The empty list is valid and reaches the call with a count of 0. "--help=1" does not count as
    // help, whereas "--bogus --help" does and must leave the error empty.
    const PlainCase cases[] = {
        {{}, PLAIN_ARGS, ""},
        {{"song.mptm", "song.wav"}, PLAIN_ARGS, ""},
        {{"font.pcf.gz", "-"}, PLAIN_ARGS, ""},
        {{"--help"}, PLAIN_HELP, ""},
        {{"-h"}, PLAIN_HELP, ""},
        {{"out.mptm", "--help"}, PLAIN_HELP, ""},
        {{"--bogus", "--help"}, PLAIN_HELP, ""},
        {{"--help=1"}, PLAIN_BAD, "unknown option '--help=1'"},
        {{"out.mptm", "--wav"}, PLAIN_BAD, "unknown option '--wav'"},
        {{"-x"}, PLAIN_BAD, "unknown option '-x'"},
    };
    for (const PlainCase& c : cases) {
        std::string error;
        // The label is the argument count because args[0] does not exist in the empty case.
        EXPECT_EQ(plainArguments((int)c.args.size(), c.args.data(), &error), c.expected) << c.args.size();
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
