// One library's self-registration: the library is loaded and its own entry point writes (or
// removes) its entries in the registry, as a COM in-process server does on Windows.
#pragma once

#include <filesystem>
#include <string>

enum class registration { add, remove };

struct registration_result {
  bool succeeded;
  std::string message;  // what was done, or why it could not be
};

// The library is named by its path; a relative path is taken from the working folder, so that
// what the registry records is where the library really is.
registration_result run_self_registration(const std::filesystem::path& library, registration what);
