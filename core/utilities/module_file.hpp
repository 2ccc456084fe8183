// The running module's file, folder and version.
#pragma once

#include "protocol/tstring.hpp"
#include "win_module.h"

namespace utilities {

struct file_version_info {
  tstring version;   // "a.b.c.d", empty when the record cannot be read
  tstring platform;  // the operating system the program runs on
};

// Full file name of the module (null: the program); empty on failure.
tstring get_module_file_name(HINSTANCE module);
// Folder of the program's file, without a trailing separator; empty on failure.
tstring get_module_directory();
file_version_info get_file_version(const tstring& file_name);
// Traces "WARNING: <name> failed with error <code> (<message>)" for the last error.
void trace_last_error(const tstring& name);

}  // namespace utilities
