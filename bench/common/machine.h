// The machine a benchmark ran on, in its header, and whether other work was
// running: on a busy machine the 2-thread figures come out slower than the
// 1-thread ones, and the reader should be told.
#pragma once

#include <string>

// Up to `limit` bytes of a small text file such as /proc/cpuinfo, without
// blocking on a FIFO or reading a folder or device. False with the reason.
bool readSmallFile(const char* path, size_t limit, std::string* text, std::string* error);

// The "model name" of /proc/cpuinfo's text, or "" when it has none.
std::string processorModel(const std::string& cpuinfo);

// The one-minute load average of /proc/loadavg's text; false when it is not
// a finite number from 0.
bool loadAverage(const std::string& loadavg, double* load);

// The warning line for a load above the processor count, "" when there is
// none to give; `when` is "start" or "end".
std::string busyWarning(double load, int processors, const char* when);

// Prints "machine: MODEL, N processors, vector path P, threads THREADS".
void printMachine(const char* threads);

// Prints busyWarning's line for the load now, or one line saying it could
// not be read.
void warnIfBusy(const char* when);
