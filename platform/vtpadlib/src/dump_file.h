// Writing a dumped picture where a client of the control socket asks. The client may be any
// program of the user, and the path any path: the file is written as this process's user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vtpadsim {

// Writes the bytes to the path. A symbolic link there is refused, not followed, and so is
// anything but a regular file; a new file is the user's alone (mode 0600), an existing one keeps
// its mode. Throws error(failed) with the path and the reason.
void write_dump_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace vtpadsim
