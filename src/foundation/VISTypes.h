#pragma once

#include <filesystem>
#include <string>

// Byte buffers travel as std::string: the HTTP layers, the hashing and the file wrapper share it.
using VISData = std::string;
// A file URL of the agent is a file-system path.
using VISPath = std::filesystem::path;
