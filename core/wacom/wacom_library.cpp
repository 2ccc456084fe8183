// Loading the Wacom library by name, and releasing what it hands out.
#include <dlfcn.h>

#include <memory>
#include <string>

#include "protocol/trace.hpp"
#include "utilities/module_file.hpp"
#include "utilities/utf.hpp"
#include "wacom/wacom_bridge.hpp"

namespace websocket::applications::vtpadserver {

namespace {

constexpr const char* library_name = "libwgssSTU.so";

// The program's own folder first, then the system's search path, as a library loaded by name is
// found on Windows. The folder must be named: the search path of the object that calls dlopen is
// not the program's once a sanitizer's runtime stands between them.
void* open_library() {
  const tstring folder = utilities::get_module_directory();
  if (!folder.empty()) {
    const std::string beside_program = utilities::to_utf8(folder) + "/" + library_name;
    if (void* module = ::dlopen(beside_program.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
  }
  return ::dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

bool wacom_bridge::load_library() {
  void* module = open_library();
  if (module == nullptr) return false;
  auto get_table = reinterpret_cast<wgss_get_function_table_fn>(::dlsym(module, "WacomGSS_getFunctionTable"));
  auto free_block = reinterpret_cast<wgss_free_fn>(::dlsym(module, "WacomGSS_free"));
  void* table = nullptr;
  const int32_t result = get_table == nullptr ? WGSS_FAILED : get_table(WGSS_FUNCTION_TABLE_SIZE, &table);
  // Without its release function nothing the library hands out could be given back.
  if (result != WGSS_OK || table == nullptr || free_block == nullptr) {
    if (table != nullptr && free_block != nullptr) free_block(table);
    utilities::trace(L"WARNING: the Wacom library could not be used");
    ::dlclose(module);
    return false;
  }
  library_ = module;
  function_table_ = static_cast<void**>(table);
  free_ = free_block;
  loaded_library_ = std::shared_ptr<void>(module, [table, free_block](void* loaded) {
    free_block(table);
    ::dlclose(loaded);
  });
  return true;
}

void wacom_bridge::unload_library() {
  if (library_ == nullptr) return;
  function_table_ = nullptr;
  free_ = nullptr;
  library_ = nullptr;
  loaded_library_.reset();  // the last reader that a close let go may hold it a little longer
}

void wacom_bridge::release(void* block) const {
  if (block != nullptr && free_ != nullptr) free_(block);
}

}  // namespace websocket::applications::vtpadserver
