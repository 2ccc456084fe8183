// Where lock files and window sockets live, and their names.
#pragma once

#include <string>

namespace vtpad_process {

std::string runtime_directory();
// A file name in the runtime folder made from a Windows object name.
std::string runtime_path(const wchar_t* object_name, const char* suffix);
// The same for a local socket, whose path is limited: a name that makes the path too long is
// replaced by a hash of it, the same in every process.
std::string runtime_socket_path(const wchar_t* object_name, const char* suffix);
std::string to_utf8(const std::wstring& text);

}  // namespace vtpad_process
