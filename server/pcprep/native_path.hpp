// Paths are built as on Windows, with backslashes; they are opened with slashes.
#pragma once

#include <string>

#include "protocol/tstring.hpp"

namespace utilities {

// The path in the file system's encoding (UTF-8) with every '\' turned into '/'.
std::string native_path(const tstring& windows_path);

// The user's home folder: HOME, else the account's.
tstring home_folder();

}  // namespace utilities
