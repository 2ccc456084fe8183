// The file behind the registry: where it lives, and one locked read-modify-write at a time.
#pragma once

#include <filesystem>
#include <functional>

#include "registry_tree.hpp"
#include "win_registry.h"

namespace vtpad_registry {

std::filesystem::path registry_folder();

// Runs `operation` on the current content under an exclusive lock held across processes. When
// it reports a change (by setting *changed), the new content replaces the file atomically
// before the lock is released. Failures to read or write the file become registry errors.
LSTATUS with_registry(const std::function<LSTATUS(registry_node& root, bool* changed)>& operation);

}  // namespace vtpad_registry
