// RCDATA resources of a module: what FindResource/LoadResource/SizeofResource/LockResource
// give the system's code. Each module (the program, each shared library) carries its own
// table, embedded at build time, which registers itself when the module loads.
// Only the lookup by numeric id of type RCDATA is implemented: nothing else is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace resources {

struct embedded_resource {
  int32_t id;
  const uint8_t* data;
  std::size_t size;
};

// Called by the embedded table's static initialiser. `address_in_module` is any address
// inside the module that carries the table (the table itself will do).
void register_module_resources(const void* address_in_module, const embedded_resource* table,
                               std::size_t count);

// The bytes of RCDATA resource `id` of a module, or an empty span when the module has none
// by that id. `module` is a module handle: null names the main program, anything else is an
// address inside the module (its base address as handed out by the loader, for instance).
// The bytes stay valid while the module is loaded and no test override replaces them.
std::span<const uint8_t> find_rcdata(const void* module, int32_t id);

// Test control: make a resource missing or give it other bytes, in every module, until
// restore_all() is called.
namespace testing {
void remove(int32_t id);
void replace(int32_t id, std::vector<uint8_t> bytes);
void restore_all();
}  // namespace testing

}  // namespace resources
