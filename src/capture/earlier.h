// An earlier capture's output in the folder a capture is about to write:
// frames it would leave beside the new ones, and the sound it would replace.
#pragma once

#include <string>
#include <vector>

// The names of the files in folder that this tool writes: regular files and
// symbolic links (not folders or devices) named audio.wav or
// frame-NNNNNN.png with six or more digits, sorted. Empty when folder does
// not exist.
std::vector<std::string> earlierOutput(const std::string& folder);

// Removes those names from folder. Returns 1, or 0 with the first that could
// not be removed in *why.
int removeEarlierOutput(const std::string& folder, const std::vector<std::string>& names, std::string* why);

// "3 frames and audio.wav", for the message that refuses the folder.
std::string describeEarlierOutput(const std::vector<std::string>& names);
