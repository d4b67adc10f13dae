/*
 * Builds the list of paths where the song may lie and loads the first that works. songDataFolder
 * and programFolder supply the folders that songPlaces joins to the name, and openFirstSong tries
 * the results in order through the player's openSong, handing the open module to its caller to
 * destroy.
 */
#include "music/song_place.h"

#include <unistd.h>

#include <climits>

#include "music/player.h"

#ifndef GLIMMERFALL_DATA_DIR
#error "the build names the installed data folder in GLIMMERFALL_DATA_DIR"
#endif

std::vector<std::string> songPlaces(const std::string& name, const std::string& dataDir, const std::string& exeDir)
{
    std::vector<std::string> places = {name};
    std::vector<std::string> folders;
    for (const std::string& folder : {dataDir, exeDir}) {
        if (folder.empty())
            continue;
        // The slash is added before comparing, so "/opt/demo" and "/opt/demo/" count as one folder
        // and give one place. The comparison is of text only.
        std::string withSlash = folder.back() == '/' ? folder : folder + "/";
        bool repeated = false;
        for (const std::string& earlier : folders)
            repeated = repeated || earlier == withSlash;
        if (repeated)
            continue;
        folders.push_back(withSlash);
        places.push_back(withSlash + name);
    }
    return places;
}

std::string programFolder(void)
{
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "";
    std::string program(path, (size_t)length);
    size_t slash = program.rfind('/');
    return slash == std::string::npos ? "" : program.substr(0, slash);
}

const char* songDataFolder(void)
{
    return GLIMMERFALL_DATA_DIR;
}

openmpt_module* openFirstSong(const std::vector<std::string>& places, std::string* found)
{
    for (const std::string& place : places) {
        openmpt_module* mod = openSong(place.c_str());
        if (mod) {
            *found = place;
            return mod;
        }
    }
    found->clear();
    return nullptr;
}

std::string noSongLine(const char* program, const std::string& dataDir)
{
    return std::string(program) + ": no " + SONG_FILE + " that can be played in the working directory, in " +
           dataDir + " or beside the program; playing without sound\n";
}
