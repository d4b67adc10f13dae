// Where the player finds its song: the working folder first (the demo is run
// from its assets), then the data folder the build installs to, then the
// folder of the running program. The first place whose file the player can
// load wins, so a damaged file in one place does not hide a good one later.
#pragma once

#include <libopenmpt/libopenmpt.h>

#include <string>
#include <vector>

// The song's file name in each of its places.
constexpr const char* SONG_FILE = "song.mptm";

// The places to try, in order: name as it stands (the working folder), then
// dataDir/name and exeDir/name. An empty folder is left out, and so is a
// folder that repeats an earlier one.
std::vector<std::string> songPlaces(const std::string& name, const std::string& dataDir, const std::string& exeDir);

// The folder of the running program, or "" when the system does not say.
std::string programFolder(void);

// The installed data folder, fixed when the program was built.
const char* songDataFolder(void);

// Loads the first place that holds a module the player can read (see
// openSong) and names it in *found; null, with *found empty, when none does.
openmpt_module* openFirstSong(const std::vector<std::string>& places, std::string* found);

// The one line for stderr when no place has a song, naming the places.
std::string noSongLine(const char* program, const std::string& dataDir);
