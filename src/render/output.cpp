/*
 * Decides whether a picture may go to a path and puts it there by way of a temporary file. The new
 * file is made in the path's own folder, filled under its temporary name and then renamed, so a
 * reader of the path does not meet a half-written picture. A failed write or rename removes the
 * temporary file again.
 */
#include "render/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/pngfile.h"

namespace {

// "out.png" gives ".", "a/out.png" gives "a" and "/out.png" gives "/"; the root has its own case
// because cutting at its slash would leave an empty name.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int checkFolder(const std::string& folder, std::string* error)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = "its folder " + folder + " does not exist";
        return 0;
    }
    // The folder must be writable even when the picture already exists, since a new file is
    // created there and renamed.
    if (access(folder.c_str(), W_OK) != 0) {
        *error = "cannot write in its folder " + folder + ": " + strerror(errno);
        return 0;
    }
    return 1;
}

// A new file beside path, named after it and this process; its name in *name.
int createTemporary(const std::string& path, std::string* name, std::string* error)
{
    const std::string folder = folderOf(path);
    const size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; attempt++) {
        *name = folder + "/." + base + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
        // O_EXCL refuses a name that is already taken, be it a file or a link, so nothing existing
        // is opened. For "out.png" and process 42 the first name is "./.out.png.42-0.tmp".
        int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return 1;
        }
        // Only a taken name is worth another number; other errors end the search with errno kept
        // for the message.
        if (errno != EEXIST)
            break;
    }
    *error = "cannot create a file in " + folder + ": " + strerror(errno);
    return 0;
}

} // namespace

int checkOutputPath(const std::string& path, std::string* error)
{
    struct stat st;
    if (path.empty() || path.back() == '/') {
        *error = "is not a file name";
        return 0;
    }
    // lstat looks at the link itself where stat would follow it. A path that does not exist is
    // fine as long as its folder is.
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? checkFolder(folderOf(path), error) : (*error = strerror(errno), 0);
    if (S_ISLNK(st.st_mode))
        *error = "is a symbolic link; a picture is never written through one";
    else if (S_ISDIR(st.st_mode))
        *error = "is a folder";
    else if (!S_ISREG(st.st_mode))
        *error = "is not a regular file";
    else
        return checkFolder(folderOf(path), error);
    return 0;
}

int writePngReplacing(const std::string& path, const uint8_t* rgbBottomFirst, int width, int height,
                      std::string* error)
{
    std::string temporary;
    if (!createTemporary(path, &temporary, error))
        return 0;
    if (!writeRgbPng(temporary.c_str(), rgbBottomFirst, width, height, error)) {
        unlink(temporary.c_str());
        return 0;
    }
    // rename replaces path itself, whatever it is now, and never follows it.
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        *error = strerror(errno);
        unlink(temporary.c_str());
        return 0;
    }
    return 1;
}
