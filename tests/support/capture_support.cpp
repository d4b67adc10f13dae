/*
 * Runs the capture tool as a child process and reads back what it leaves behind: exit status,
 * standard error, PNG frames and WAV samples. runCapture is startCapture followed by waitCapture;
 * the ToolProcess passed between them carries the child's pid and the descriptor of its stderr
 * file, and waitCapture uses both up. The readers report bad input by width 0, ok false or an
 * empty list, so callers must check those before using the data.
 */
#include "support/capture_support.h"

#include <fcntl.h>
#include <signal.h>
#include <libopenmpt/libopenmpt.h>
#include <png.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/music_support.h"

std::string captureTool(void)
{
    return GLIMMERFALL_CAPTURE_TOOL;
}

std::string captureScratch(const std::string& name)
{
    std::filesystem::path path = std::filesystem::path(GLIMMERFALL_BINARY_DIR) / "capture-scratch" / name;
    std::error_code ignored;
    // Clearing first keeps files of an earlier run out of this one. Errors are dropped, so a
    // folder that could not be made shows only when something tries to use it.
    std::filesystem::remove_all(path, ignored);
    std::filesystem::create_directories(path, ignored);
    return path.string();
}

std::string folderWithSong(void)
{
    static std::string folder;
    // The empty string doubles as the "not made yet" mark. Later calls return the same folder
    // without clearing it, so files that one run leaves there are still present for the next.
    if (folder.empty()) {
        folder = captureScratch("with-song");
        writeFile(folder + "/song.mptm", readFile(songPath()));
    }
    return folder;
}

ToolProcess startCapture(const std::vector<std::string>& args, const ToolSetup& setup)
{
    ToolProcess process;
    std::string cwd = setup.cwd.empty() ? folderWithSong() : setup.cwd;
    // Standard error goes to a file and not a pipe: a pipe that nobody reads until the end would
    // block the tool once it filled up.
    char errName[] = "/tmp/capture-stderr-XXXXXX";
    int errFd = mkstemp(errName);
    if (errFd < 0)
        return process;
    // The name goes at once; the file lives on through its open descriptors and disappears with
    // the last of them, even if the test dies early.
    unlink(errName);

    std::vector<std::string> argv = {captureTool()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers lead into the strings of argv, so argv must not change from here on. execv
    // needs the closing null.
    for (std::string& arg : argv)
        pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        // The child leaves through _exit, because exit would run the test process's own exit
        // handlers and flush its copied stdio buffers a second time. 126 means the folder could
        // not be entered, 127 that the tool could not be started.
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        dup2(errFd, 2);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        if (setup.closeStderr)
            close(2);
        // A write past the limit raises SIGXFSZ, or fails with EFBIG if that signal is ignored.
        // The limit covers the stderr file too.
        if (setup.fileSizeLimit) {
            struct rlimit limit = {(rlim_t)setup.fileSizeLimit, (rlim_t)setup.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // execv takes the tool's path as given and does not search PATH, so this only affects
        // programs the tool itself looks up.
        if (!setup.path.empty())
            setenv("PATH", setup.path.c_str(), 1);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    process.pid = pid;
    process.errFd = errFd;
    return process;
}

ToolRun waitCapture(ToolProcess* process, int timeout)
{
    ToolRun run;
    if (process->pid < 0)
        return run;
    int status = 0;
    for (int waited = 0;; waited++) {
        // WNOHANG returns 0 while the child still runs. With timeout 0 the call blocks instead, so
        // the loop ends in its first pass.
        if (waitpid(process->pid, &status, timeout ? WNOHANG : 0) != 0)
            break;
        // Each round sleeps 100 ms, so a timeout of 2 gives up when waited reaches 20. The second
        // waitpid collects the killed child, whose signal 9 becomes status 128 + 9 = 137.
        if (waited >= timeout * 10) {
            kill(process->pid, SIGKILL);
            waitpid(process->pid, &status, 0);
            break;
        }
        usleep(100000);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

    // The child wrote through a descriptor sharing its file offset with this one, so the offset
    // stands at the end of the text and must go back to the start.
    lseek(process->errFd, 0, SEEK_SET);
    char block[4096];
    ssize_t got;
    while ((got = read(process->errFd, block, sizeof block)) > 0)
        run.err.append(block, (size_t)got);
    close(process->errFd);
    // A second call with the same process now returns a default ToolRun instead of closing the
    // descriptor again.
    process->pid = -1;
    return run;
}

ToolRun runCapture(const std::vector<std::string>& args, const ToolSetup& setup)
{
    ToolProcess process = startCapture(args, setup);
    return waitCapture(&process, setup.timeout);
}

Rgb readPng(const std::string& path)
{
    Rgb rgb;
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return rgb;
    // The format must be set before PNG_IMAGE_SIZE, which computes the buffer from it; libpng
    // converts whatever the file holds to it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return rgb;
    }
    rgb.width = (int)image.width;
    rgb.height = (int)image.height;
    rgb.pixels = std::move(pixels);
    return rgb;
}

static uint32_t le32(const uint8_t* p)
{
    // The top byte is widened first, since a byte of 128 or more shifted by 24 does not fit an
    // int. Bytes 44 AC 00 00 (hex) give 44100.
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint16_t le16(const uint8_t* p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

Wav readWav(const std::string& path)
{
    Wav wav;
    std::vector<uint8_t> bytes = readFile(path);
    // Only the plain 44-byte header is accepted, with "fmt " at 12 and "data" at 36; a file with
    // further chunks before the data is turned down.
    if (bytes.size() < 44 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVE", 4) != 0 ||
        memcmp(bytes.data() + 12, "fmt ", 4) != 0 || memcmp(bytes.data() + 36, "data", 4) != 0)
        return wav;
    uint32_t riff = le32(bytes.data() + 4);
    uint32_t data = le32(bytes.data() + 40);
    // Format 1 is PCM. The RIFF size leaves out its own first 8 bytes: four 16-bit stereo frames
    // make 16 data bytes, a file of 60 and a RIFF size of 52.
    if (le16(bytes.data() + 20) != 1 || riff != bytes.size() - 8 || data != bytes.size() - 44)
        return wav;
    wav.channels = le16(bytes.data() + 22);
    wav.rate = (int)le32(bytes.data() + 24);
    wav.bits = le16(bytes.data() + 34);
    // At 48000 Hz, 2 channels and 16 bits, the byte rate must be 192000 and the frame size 4. The
    // fields set above keep their values when this fails, so ok has to be looked at first.
    if (le32(bytes.data() + 28) != (uint32_t)wav.rate * wav.channels * wav.bits / 8 ||
        le16(bytes.data() + 32) != wav.channels * wav.bits / 8)
        return wav;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        wav.interleaved.push_back((int16_t)le16(bytes.data() + i));
    wav.ok = true;
    return wav;
}

std::vector<int16_t> renderUndithered(const std::string& path)
{
    std::vector<int16_t> interleaved;
    std::vector<uint8_t> bytes = readFile(path);
    openmpt_module* mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr);
    if (!mod)
        return interleaved;
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 100);
    openmpt_module_ctl_set_integer(mod, "dither", 0);
    std::vector<int16_t> left(2000);
    std::vector<int16_t> right(2000);
    size_t count;
    // The last chunk may be shorter than 2000 frames, so count bounds the copy; 0 marks the end of
    // the song.
    while ((count = openmpt_module_read_stereo(mod, 48000, 2000, left.data(), right.data())) > 0)
        for (size_t i = 0; i < count; i++) {
            interleaved.push_back(left[i]);
            interleaved.push_back(right[i]);
        }
    openmpt_module_destroy(mod);
    return interleaved;
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With an error code the iterator starts at its end when the folder cannot be opened, so a
    // missing folder gives an empty list. Subfolders are not entered.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH takes the mount out of the tree even while a file on it is still open.
    if (!path.empty())
        umount2(path.c_str(), MNT_DETACH);
}

bool mountSmallDisk(const std::string& name, const char* size, SmallDisk* disk, std::string* why)
{
    std::string path = captureScratch(name);
    std::string options = std::string("size=") + size;
    if (mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        *why = "cannot mount a tmpfs on " + path + ": " + strerror(errno);
        return false;
    }
    // Set only after the mount succeeded, because the destructor takes a non-empty path as a mount
    // to undo.
    disk->path = path;
    return true;
}
