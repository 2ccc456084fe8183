/* Replacing a file's contents so that readers see either the old file or the new one. */
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace vtpad_files {

// Writes a new file beside `path` (named after it and this process, "NAME.tmp.PID", so that
// processes do not clobber each other's half-written copies), syncs it and renames it over
// `path`. A failure removes the new file, leaves the old one whole and leaves the reason in
// errno. Copies that writers killed on the way left behind are removed first. When `path` is
// a symbolic link, the file it leads to is replaced and the link stays. A file that existed
// keeps its permissions; a new one gets `mode` (less the umask).
bool replace_file(const std::filesystem::path& path, std::string_view text, mode_t mode);

}  // namespace vtpad_files
