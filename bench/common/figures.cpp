/*
 * Reduces repeated timings to a median, minimum and spread, and writes them as rows of a CSV file.
 * The open file and its path are shared state: openFigures sets them, recordFigure appends to the
 * file, and closeFigures reports writes that failed in between. While no file is open, recording
 * does nothing and closing succeeds.
 */
#include "figures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

FILE* figuresFile = nullptr;
std::string figuresPath;

std::string quoted(const std::string& text)
{
    // Text without a comma, quote or newline goes out unchanged; otherwise it is wrapped and its
    // quotes doubled, so that say "hi", you becomes "say ""hi"", you".
    if (text.find_first_of(",\"\n") == std::string::npos)
        return text;
    std::string q = "\"";
    for (char c : text)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string number(double value, const char* format)
{
    char text[64];
    snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

RepeatStats repeatStats(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    // An odd count reads the middle value twice, an even one averages the middle two: 2, 3, 4, 10
    // give (3 + 4) / 2 = 3.5, and a spread of 8 / 3.5, about 2.29.
    const double median = (ms[(n - 1) / 2] + ms[n / 2]) / 2;
    return {(int)n, median, ms[0], median > 0 ? (ms[n - 1] - ms[0]) / median : 0};
}

std::string csvHeader()
{
    return "bench,section,scene,triangles,engine,pass,threads,width,height,setting,runs,ms_median,ms_min,"
           "spread,build_ms\n";
}

std::string csvLine(const FigureRow& r)
{
    // The order must match the columns of csvHeader. A negative triangle count or build time
    // leaves its field empty.
    const std::string fields[] = {
        quoted(r.bench),
        quoted(r.section),
        quoted(r.scene),
        r.triangles < 0 ? "" : std::to_string(r.triangles),
        quoted(r.engine),
        quoted(r.pass),
        std::to_string(r.threads),
        std::to_string(r.width),
        std::to_string(r.height),
        quoted(r.setting),
        std::to_string(r.ms.runs),
        number(r.ms.median, "%.4f"),
        number(r.ms.minimum, "%.4f"),
        number(r.ms.spread, "%.4f"),
        r.buildMs < 0 ? "" : number(r.buildMs, "%.4f"),
    };
    std::string line;
    for (const std::string& f : fields)
        line += (line.empty() ? "" : ",") + f;
    return line + "\n";
}

bool openFigures(const char* path, std::string* error)
{
    // O_NOFOLLOW: a link planted at the path is not followed to overwrite
    // its target; O_NONBLOCK: a FIFO without a reader fails instead of
    // waiting for one.
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    // Emptying the file waits until fstat has shown a regular one; O_TRUNC in the open call would
    // act before that check.
    struct stat st;
    const char* why = nullptr;
    if (fd < 0)
        why = errno == ELOOP ? "it is a symbolic link" : strerror(errno);
    else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (ftruncate(fd, 0) != 0)
        why = strerror(errno);
    if (why) {
        *error = std::string("cannot write --csv ") + path + ": " + why;
        if (fd >= 0)
            close(fd);
        return false;
    }
    // Clears O_NONBLOCK, which was wanted only while opening.
    fcntl(fd, F_SETFL, 0);
    figuresFile = fdopen(fd, "w");
    figuresPath = path;
    fputs(csvHeader().c_str(), figuresFile);
    return true;
}

void recordFigure(const FigureRow& row)
{
    // Flushed row by row: a run stopped halfway keeps the rows it made.
    if (figuresFile) {
        fputs(csvLine(row).c_str(), figuresFile);
        fflush(figuresFile);
    }
}

bool closeFigures(std::string* error)
{
    if (!figuresFile)
        return true;
    // The error mark stays set after a failed row, and fclose can still fail on its last flush, so
    // both are checked.
    const bool failed = ferror(figuresFile) != 0;
    const bool closed = fclose(figuresFile) == 0;
    figuresFile = nullptr;
    if (failed || !closed) {
        *error = "cannot finish writing --csv " + figuresPath + ": some rows are missing";
        return false;
    }
    return true;
}
