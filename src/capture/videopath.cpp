/*
 * Judges an output path by its suffix, then by what it names now, and, when lstat finds nothing
 * there, by its folder. The checks only look and create nothing.
 */
#include "capture/videopath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static const char* const VIDEO_SUFFIX = ".mp4";

static bool endsWith(const std::string& text, const std::string& suffix)
{
    // Strictly longer, so a bare ".mp4" with no name before it is refused.
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

static std::string folderOf(const std::string& path)
{
    // "out/demo.mp4" gives "out", "/demo.mp4" gives "/" and "demo.mp4" gives ".".
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int checkVideoPath(const std::string& path, bool overwrite, std::string* why)
{
    if (!endsWith(path, VIDEO_SUFFIX)) {
        *why = "--video " + path + " does not end in " + VIDEO_SUFFIX;
        return 2;
    }
    struct stat info;
    // lstat looks at a link itself, so even one whose target is missing is refused here.
    if (lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode))
            *why = "--video " + path + " is a symbolic link";
        else if (!S_ISREG(info.st_mode))
            *why = "--video " + path + " is not a regular file";
        else if (!overwrite)
            *why = "--video " + path + " exists; --overwrite replaces it";
        else
            return 0;
        return 2;
    }
    std::string folder = folderOf(path);
    // Creating a file takes both write and search permission on its folder.
    int error = 0;
    if (stat(folder.c_str(), &info) != 0)
        error = errno;
    else if (!S_ISDIR(info.st_mode))
        error = ENOTDIR;
    else if (access(folder.c_str(), W_OK | X_OK) != 0)
        error = errno;
    if (error) {
        *why = "cannot write " + path + ": " + strerror(error);
        return 1;
    }
    return 0;
}
