/*
 * Describes the processor and the system load around a benchmark run, from sysconf and two files
 * under /proc. readSmallFile fetches the text, processorModel and loadAverage parse it, and
 * busyWarning turns the load into a line; these take their input as arguments, while printMachine
 * and warnIfBusy join them and print. Failing to read either file changes what is printed but does
 * not stop the run.
 */
#include "machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "raytrace/fast/simd_path.h"

namespace {

// /proc/cpuinfo lists every processor; the first one's model is near the
// start, so a few kilobytes hold it even on large machines.
const size_t CPUINFO_LIMIT = 64 * 1024;
const size_t LOADAVG_LIMIT = 256;

int processorCount()
{
    // sysconf gives -1 when it cannot tell; counting 1 then keeps the comparison with the load
    // meaningful.
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int)n : 1;
}

} // namespace

bool readSmallFile(const char* path, size_t limit, std::string* text, std::string* error)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    // The check is made on the open descriptor, so it concerns the very file that is read below.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = std::string(path) + (fd < 0 ? ": " + std::string(strerror(errno)) : ": not a regular file");
        if (fd >= 0)
            close(fd);
        return false;
    }
    text->clear();
    char buffer[4096];
    ssize_t got;
    // The last read may pass the limit, so the text is cut afterwards: with a limit of 256, one
    // read can bring 4096 bytes, of which 256 stay.
    while (text->size() < limit && (got = read(fd, buffer, sizeof buffer)) > 0)
        text->append(buffer, (size_t)got);
    close(fd);
    if (text->size() > limit)
        text->resize(limit);
    return true;
}

std::string processorModel(const std::string& cpuinfo)
{
    const std::string key = "model name";
    for (size_t at = 0; at < cpuinfo.size();) {
        size_t end = cpuinfo.find('\n', at);
        if (end == std::string::npos)
            end = cpuinfo.size();
        const std::string line = cpuinfo.substr(at, end - at);
        const size_t colon = line.find(':');
        if (line.compare(0, key.size(), key) == 0 && colon != std::string::npos) {
            // The value starts at the first character after the colon that is not blank and loses
            // trailing blanks: "model name : ABC 12 " gives "ABC 12". A line with nothing after
            // the colon gives "".
            size_t from = line.find_first_not_of(" \t", colon + 1);
            size_t to = line.find_last_not_of(" \t\r");
            return from == std::string::npos ? "" : line.substr(from, to + 1 - from);
        }
        at = end + 1;
    }
    return "";
}

bool loadAverage(const std::string& loadavg, double* load)
{
    const char* text = loadavg.c_str();
    char* end;
    double value = strtod(text, &end);
    // The number must end at a blank, a newline or the end of the text: "0.52 0.58" gives 0.52,
    // while "0.52x", "nan" and "-1" are refused and leave *load untouched.
    if (end == text || (*end != ' ' && *end != '\n' && *end != '\0') || !std::isfinite(value) || value < 0)
        return false;
    *load = value;
    return true;
}

std::string busyWarning(double load, int processors, const char* when)
{
    // A load equal to the processor count gives no warning: 2.00 on 2 processors is quiet, 2.01 is
    // not.
    if (load <= processors)
        return "";
    char line[160];
    snprintf(line, sizeof line,
             "warning: load average %.2f above the %d processors at the %s of the run: other work took time, "
             "figures may be slow",
             load, processors, when);
    return line;
}

void printMachine(const char* threads)
{
    std::string cpuinfo, error, model;
    if (readSmallFile("/proc/cpuinfo", CPUINFO_LIMIT, &cpuinfo, &error))
        model = processorModel(cpuinfo);
    printf("machine: %s, %d processors, vector path %s, threads %s\n",
           model.empty() ? "processor model unknown" : model.c_str(), processorCount(), simdPathName(simdPath()),
           threads);
}

void warnIfBusy(const char* when)
{
    std::string text, error;
    double load;
    if (!readSmallFile("/proc/loadavg", LOADAVG_LIMIT, &text, &error) || !loadAverage(text, &load)) {
        // The error is still empty when the file was read but its text did not parse.
        printf("(load average at the %s of the run unknown: %s)\n", when,
               error.empty() ? "/proc/loadavg unreadable" : error.c_str());
        return;
    }
    const std::string warning = busyWarning(load, processorCount(), when);
    if (!warning.empty())
        printf("%s\n", warning.c_str());
    fflush(stdout);
}
