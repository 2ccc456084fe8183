// The registry file can be damaged by anyone with the user's rights: whatever it holds must
// parse or be refused, what parses must write back to text that parses to the same, and no
// part of a written file cut at a line's end may pass for a whole one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "registry_tree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto tree = vtpad_registry::read_tree(text);
  if (!tree) return 0;
  const std::string written = vtpad_registry::write_tree(*tree);
  const auto again = vtpad_registry::read_tree(written);
  if (!again || vtpad_registry::write_tree(*again) != written) std::abort();
  for (std::size_t end = written.find('\n'); end + 1 < written.size(); end = written.find('\n', end + 1))
    if (vtpad_registry::read_tree(std::string_view(written).substr(0, end + 1))) std::abort();
  return 0;
}
