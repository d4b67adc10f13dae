// What both benchmarks share: the machine's model and load read from /proc's
// text, the statistics of repeated runs, and CSV rows that parse back to
// what was recorded, written only to a regular file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "figures.h"
#include "machine.h"

namespace {

// One run list with the figures expected from it. The expected spread is the slowest run less the
// fastest, divided by the median: {4, 1, 3, 2} gives (4 - 1) / 2.5 = 1.2. An even count takes the
// mean of the middle two as its median, here 2.5.
struct StatsCase {
    std::vector<double> ms;
    double median, minimum, spread;
};

TEST(BenchCommon, RepeatStatistics)
{
    const StatsCase cases[] = {
        {{5}, 5, 5, 0},
        {{3, 1, 2}, 2, 1, 1.0},
        {{4, 1, 3, 2}, 2.5, 1, 1.2},
        {{10, 10, 12, 10, 11}, 10, 10, 0.2},
        {{0, 0}, 0, 0, 0},
    };
    // The {0, 0} case has a median of zero, so the spread must come out as 0 and not as the NaN of
    // 0 / 0, which would fail the comparison below.
    for (const StatsCase& c : cases) {
        RepeatStats s = repeatStats(c.ms);
        EXPECT_EQ(s.runs, (int)c.ms.size());
        EXPECT_DOUBLE_EQ(s.median, c.median) << c.ms.size();
        EXPECT_DOUBLE_EQ(s.minimum, c.minimum) << c.ms.size();
        EXPECT_DOUBLE_EQ(s.spread, c.spread) << c.ms.size();
    }
}

TEST(BenchCommon, ProcessorModelFromCpuinfo)
{
    // The first "model name" line wins, so the second processor's "Other" is ignored, and a plain
    // "model" line must not be taken for it. Blanks around the value and a trailing carriage
    // return are trimmed. A missing or empty value gives an empty string.
    const std::pair<std::string, std::string> cases[] = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 85\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.00GHz\n"
         "processor\t: 1\nmodel name\t: Other\n",
         "Intel(R) Xeon(R) CPU @ 2.00GHz"},
        {"model name  :   AMD EPYC 7B13  \r\n", "AMD EPYC 7B13"},
        {"model name\t: A", "A"},
        {"model\t\t: 85\nflags\t: sse2\n", ""},
        {"model name\t:\n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(processorModel(c.first), c.second) << c.first;
}

TEST(BenchCommon, LoadAverageAndItsWarning)
{
    // A second value of -1 marks text that must be refused. The first number has to be finite, not
    // negative and end at white space or the end of the text, so "1.5x" fails while a lone "2"
    // passes.
    const std::pair<const char*, double> loads[] = {
        {"0.50 0.40 0.30 1/123 456\n", 0.5}, {"3.25 1 1 2/9 9", 3.25}, {"2\n", 2},
        {"", -1}, {"abc 1 1", -1}, {"-1 0 0", -1}, {"nan 0 0", -1}, {"inf 0 0", -1}, {"1.5x 0 0", -1},
    };
    for (const auto& c : loads) {
        double load = -7;
        EXPECT_EQ(loadAverage(c.first, &load), c.second >= 0) << c.first;
        if (c.second >= 0) {
            EXPECT_DOUBLE_EQ(load, c.second) << c.first;
        }
    }
    // A load equal to the processor count is still quiet: 2.0 on 2 gives no warning, 2.51 on 2
    // does.
    EXPECT_EQ(busyWarning(2.0, 2, "start"), "");
    EXPECT_EQ(busyWarning(0.1, 2, "end"), "");
    const std::string warning = busyWarning(2.51, 2, "end");
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the warning free.
    EXPECT_EQ(warning.rfind("warning: load average 2.51 above the 2 processors at the end of the run", 0), 0u)
        << warning;
}

// Splits one CSV line as RFC 4180 does: quoted fields, doubled quotes.
std::vector<std::string> splitCsv(const std::string& line)
{
    // Begins with one empty field, since a line holds one field more than it has separating
    // commas; an empty line yields a single empty field.
    std::vector<std::string> fields(1);
    bool inQuotes = false;
    for (size_t i = 0; i < line.size(); i++) {
        const char c = line[i];
        // The doubled quote has to be tested before the single one. Otherwise the pair would
        // toggle inQuotes twice and the quote character would be lost. Both characters are
        // consumed here and one is kept. A newline outside quotes ends the row and is dropped
        // further down.
        if (inQuotes && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
            fields.back() += '"', i++;
        else if (c == '"')
            inQuotes = !inQuotes;
        else if (c == ',' && !inQuotes)
            fields.emplace_back();
        else if (c != '\n' || inQuotes)
            fields.back() += c;
    }
    return fields;
}

// The scene holds a comma and quotes, so the row parses back only if the writer quotes the field
// and doubles its quotes. The closing -1 comes out as an empty build_ms column.
FigureRow sampleRow()
{
    return {"raytrace_bench", "engines", "gambit, \"lit\" at 2.0 s", 28436, "DACRT camera", "primary", 2, 1920,
            1080, "tiles of 16 x 16 pixels", {3, 12.5, 11.25, 0.08}, -1};
}

TEST(BenchCommon, CsvRowsParseBackToTheirFigures)
{
    const std::vector<std::string> header = splitCsv(csvHeader());
    const std::vector<std::string> fields = splitCsv(csvLine(sampleRow()));
    ASSERT_EQ(fields.size(), header.size());
    // Looks a value up by its column name, so most checks survive a reordering of columns. The
    // equal sizes asserted above keep fields[i] in range. ADD_FAILURE is used because a fatal
    // assertion cannot stand in a lambda that returns a value.
    auto field = [&](const char* name) {
        for (size_t i = 0; i < header.size(); i++)
            if (header[i] == name)
                return fields[i];
        ADD_FAILURE() << "no column " << name;
        return std::string();
    };
    EXPECT_EQ(field("scene"), "gambit, \"lit\" at 2.0 s");
    EXPECT_EQ(field("triangles"), "28436");
    EXPECT_EQ(field("engine"), "DACRT camera");
    EXPECT_EQ(field("threads"), "2");
    EXPECT_EQ(field("runs"), "3");
    EXPECT_DOUBLE_EQ(atof(field("ms_median").c_str()), 12.5);
    EXPECT_DOUBLE_EQ(atof(field("ms_min").c_str()), 11.25);
    EXPECT_DOUBLE_EQ(atof(field("spread").c_str()), 0.08);
    EXPECT_EQ(field("build_ms"), "");
    FigureRow built = sampleRow();
    built.buildMs = 4.5;
    // A negative triangle count is written as an empty field. The checks below go by position:
    // triangles must stay the fourth column and the build time the last.
    built.triangles = -1;
    const std::vector<std::string> withBuild = splitCsv(csvLine(built));
    EXPECT_EQ(withBuild[3], "");
    EXPECT_DOUBLE_EQ(atof(withBuild.back().c_str()), 4.5);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TempDir {
    std::string path;
    TempDir()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/bench_common_XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { (void)system(("rm -rf '" + path + "'").c_str()); }
};

TEST(BenchCommon, CsvWrittenOverAnOldFileWithEveryRow)
{
    TempDir dir;
    const std::string path = dir.path + "/figures.csv";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // openFigures runs. Any of it left behind would show in the comparison.
    std::ofstream(path) << "an older and much longer file than the one written now\n\n\n\n\n\n\n\n\n\n\n\n";
    std::string error;
    ASSERT_TRUE(openFigures(path.c_str(), &error)) << error;
    recordFigure(sampleRow());
    recordFigure(sampleRow());
    ASSERT_TRUE(closeFigures(&error)) << error;
    EXPECT_EQ(slurp(path), csvHeader() + csvLine(sampleRow()) + csvLine(sampleRow()));
    recordFigure(sampleRow()); // closed: goes nowhere
    EXPECT_EQ(slurp(path), csvHeader() + csvLine(sampleRow()) + csvLine(sampleRow()));
}

// Each refused at once with one reason; nothing behind a link is touched,
// and a FIFO without a reader does not hold the benchmark up.
TEST(BenchCommon, CsvNeverThroughALinkFifoOrFolder)
{
    TempDir dir;
    const std::string target = dir.path + "/precious.txt", link = dir.path + "/link.csv",
                      fifo = dir.path + "/fifo.csv", folder = dir.path + "/folder.csv";
    std::ofstream(target) << "keep me\n";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The link's reason is the writer's own wording, while the others are the system's error
    // texts. The FIFO's text is that of ENXIO, which a non-blocking open for writing gives when
    // nobody reads.
    const std::pair<std::string, const char*> cases[] = {
        {link, "it is a symbolic link"},
        {fifo, "No such device or address"},
        {folder, "Is a directory"},
        {dir.path + "/missing/figures.csv", "No such file or directory"},
        {"", "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(openFigures(c.first.c_str(), &error)) << c.first;
        EXPECT_EQ(error, "cannot write --csv " + c.first + ": " + c.second);
    }
    EXPECT_EQ(slurp(target), "keep me\n");
}

} // namespace
