// The resource tables of the loaded modules, keyed by the loader's record of each module,
// so that a module base address, any address inside the module and the table's own address
// all name the same module.
#include "resource_lookup.h"

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <mutex>
#include <optional>

namespace resources {
namespace {

const void* module_of_address(const void* address) {
  Dl_info info{};
  void* map = nullptr;
  if (dladdr1(address, &info, &map, RTLD_DL_LINKMAP) == 0) return nullptr;
  return map;
}

const void* main_program_module() {
  void* self = dlopen(nullptr, RTLD_LAZY);
  if (self == nullptr) return nullptr;
  void* map = nullptr;
  const bool found = dlinfo(self, RTLD_DI_LINKMAP, &map) == 0;
  dlclose(self);
  return found ? map : nullptr;
}

struct registry {
  std::mutex mutex;
  std::multimap<const void*, std::span<const embedded_resource>> tables;
  // nullopt marks a resource that a test removed.
  std::map<int32_t, std::optional<std::vector<uint8_t>>> overrides;
};

registry& the_registry() {
  static registry instance;
  return instance;
}

}  // namespace

void register_module_resources(const void* address_in_module, const embedded_resource* table,
                               std::size_t count) {
  const void* module = module_of_address(address_in_module);
  auto& reg = the_registry();
  std::lock_guard lock(reg.mutex);
  reg.tables.emplace(module, std::span<const embedded_resource>(table, count));
}

std::span<const uint8_t> find_rcdata(const void* module, int32_t id) {
  const void* wanted = module == nullptr ? main_program_module() : module_of_address(module);
  if (wanted == nullptr) return {};
  auto& reg = the_registry();
  std::lock_guard lock(reg.mutex);
  const auto [first, last] = reg.tables.equal_range(wanted);
  if (first == last) return {};
  if (const auto o = reg.overrides.find(id); o != reg.overrides.end()) {
    if (!o->second) return {};
    return {o->second->data(), o->second->size()};
  }
  for (auto t = first; t != last; ++t) {
    for (const auto& entry : t->second) {
      if (entry.id == id) return {entry.data, entry.size};
    }
  }
  return {};
}

namespace testing {

void remove(int32_t id) {
  auto& reg = the_registry();
  std::lock_guard lock(reg.mutex);
  reg.overrides[id] = std::nullopt;
}

void replace(int32_t id, std::vector<uint8_t> bytes) {
  auto& reg = the_registry();
  std::lock_guard lock(reg.mutex);
  reg.overrides[id] = std::move(bytes);
}

void restore_all() {
  auto& reg = the_registry();
  std::lock_guard lock(reg.mutex);
  reg.overrides.clear();
}

}  // namespace testing
}  // namespace resources
