#include "protocol/tree_text.hpp"

#include <utility>

namespace utilities {

void put_text(tptree& tree, const wchar_t* key, tstring text) {
  tstring name(key);
  auto found = tree.find(name);
  if (found != tree.not_found()) {
    found->second.data() = std::move(text);
    return;
  }
  tptree::iterator added = tree.push_back(tptree::value_type(std::move(name), tptree()));
  added->second.data() = std::move(text);
}

const tstring& text_at(const tptree& tree, const wchar_t* key) {
  // Looked up through a buffer of the thread's own: a key is no more than a token.
  thread_local tstring name;
  name.assign(key);
  const auto found = tree.find(name);
  if (found == tree.not_found()) tree.get_child(key);  // throws ptree_bad_path, as get() would
  return found->second.data();
}

}  // namespace utilities
