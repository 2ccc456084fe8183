// The file behind the registry: where it lives, how it is read, and one locked
// read-modify-write at a time.
#pragma once

#include <filesystem>
#include <functional>

#include "registry_tree.hpp"
#include "win_registry.h"

namespace vtpad_registry {

std::filesystem::path registry_folder();

// Runs `operation` on the current content. Reading takes no lock and needs only read access:
// every change replaces the file whole, so a reader sees it before or after a change.
LSTATUS read_registry(const std::function<LSTATUS(const registry_node& root)>& operation);

// Runs `operation` on the current content under an exclusive lock held across processes. When
// it reports a change (by setting *changed), the new content replaces the file atomically
// before the lock is released. A store that cannot be written still runs what changes nothing;
// a change it cannot take fails with the write's error and leaves the file as it was. Failures
// to read the file become registry errors.
LSTATUS change_registry(const std::function<LSTATUS(registry_node& root, bool* changed)>& operation);

}  // namespace vtpad_registry
