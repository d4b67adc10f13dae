// Shared by the capture tests: running the capture tool, and reading back
// the PNG frames and the WAV file it writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ToolRun {
    int status = -1; // exit status, or 128 + signal
    std::string err; // everything on standard error
};

struct ToolSetup {
    std::string cwd;          // working directory; empty: a fresh one holding song.mptm
    std::string path;         // PATH for the tool; empty: inherited
    int timeout = 0;          // seconds before the tool is killed (status 137); 0: none
    bool closeStderr = false; // start it with descriptor 2 closed (run.err stays empty)
    long fileSizeLimit = 0;   // bytes any file may grow to (RLIMIT_FSIZE); 0: none
};

// Runs glimmerfall-capture with args and waits for it.
ToolRun runCapture(const std::vector<std::string>& args, const ToolSetup& setup = ToolSetup());

// The same in two steps, to act on the tool while it runs.
struct ToolProcess {
    int pid = -1;
    int errFd = -1;
};
ToolProcess startCapture(const std::vector<std::string>& args, const ToolSetup& setup = ToolSetup());
// Waits up to timeout seconds (0: for ever), then kills it (status 137).
ToolRun waitCapture(ToolProcess* process, int timeout);

// The tool's binary.
std::string captureTool(void);

// A fresh empty folder under the build tree, named after the test.
std::string captureScratch(const std::string& name);

// A folder holding a copy of assets/song.mptm, made once per process.
std::string folderWithSong(void);

// A PNG read back as 8-bit RGB, rows top first; width 0 when it cannot be
// decoded.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* at(int x, int yFromTop) const { return pixels.data() + ((size_t)yFromTop * width + x) * 3; }
};
Rgb readPng(const std::string& path);

// A 16-bit stereo WAV read back. ok only when the RIFF and data sizes agree
// with each other and with the file's length.
struct Wav {
    bool ok = false;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<int16_t> interleaved;
};
Wav readWav(const std::string& path);

// The module at path rendered the player's way with 16-bit dithering off.
std::vector<int16_t> renderUndithered(const std::string& path);

// Every regular file in folder, sorted by name.
std::vector<std::string> filesIn(const std::string& folder);

// A tmpfs of a few kilobytes mounted on a fresh folder, to fill a disk with
// exactly what a writer does at its end. Unmounted by the destructor.
struct SmallDisk {
    std::string path; // empty when nothing is mounted
    ~SmallDisk();
};

// Mounts size (e.g. "32k") on disk->path. Returns false with the reason in
// *why where mounting is not allowed (not root, a container without the
// right), so the caller can skip.
bool mountSmallDisk(const std::string& name, const char* size, SmallDisk* disk, std::string* why);
