/*
 * Scans a folder for the names a capture writes, deletes such names, and words a count of them for
 * a message. The scan alone decides what counts as output. Removal and description take its list
 * as given and test nothing again, so the list should come from a scan of the same folder.
 */
#include "capture/earlier.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

static bool isFrameName(const char* name)
{
    const size_t prefix = strlen("frame-"), suffix = strlen(".png");
    size_t length = strlen(name);
    // The shortest match is 6 + 6 + 4 = 16 characters. Testing the length first keeps the suffix
    // pointer inside the name and leaves at least six characters for the digit loop.
    if (length < prefix + 6 + suffix || strncmp(name, "frame-", prefix) != 0 ||
        strcmp(name + length - suffix, ".png") != 0)
        return false;
    for (size_t i = prefix; i < length - suffix; i++)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

std::vector<std::string> earlierOutput(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, "audio.wav") != 0 && !isFrameName(entry->d_name))
            continue;
        // A link of that name is counted too: writing through it would
        // change a file elsewhere, and removing it removes only the link.
        struct stat info;
        std::string path = folder + "/" + entry->d_name;
        if (lstat(path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
            names.push_back(entry->d_name);
    }
    closedir(dir);
    // readdir gives no useful order. The sort is bytewise, so audio.wav comes before the frames.
    std::sort(names.begin(), names.end());
    return names;
}

int removeEarlierOutput(const std::string& folder, const std::vector<std::string>& names, std::string* why)
{
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        // A name that is already gone counts as removed. Another error stops the loop, with the
        // names before it already deleted.
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            *why = "cannot remove " + path + ": " + strerror(errno);
            return 0;
        }
    }
    return 1;
}

std::string describeEarlierOutput(const std::vector<std::string>& names)
{
    size_t frames = 0;
    bool audio = false;
    for (const std::string& name : names) {
        if (name == "audio.wav")
            audio = true;
        else
            frames++;
    }
    std::string text;
    if (frames)
        text = std::to_string(frames) + (frames == 1 ? " frame" : " frames");
    if (audio)
        text += frames ? " and audio.wav" : "audio.wav";
    return text;
}
