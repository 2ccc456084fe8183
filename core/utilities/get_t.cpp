#include "utilities/get_t.hpp"

#include <exception>

#include <boost/property_tree/exceptions.hpp>

#include "protocol/trace.hpp"
#include "utilities/iequals.hpp"
#include "utilities/utf.hpp"

namespace utilities {

namespace {

// The tree's text at `path`, or null when the path is missing or the value is "null" in any
// case. What get<tstring>() reads, without its copy. Every optional parameter that a page leaves
// out is missing here, so a missing one is no exception: the trace names it as the failed read
// would, and its text is formed only when it is written.
const tstring* text_at_path(const tptree& tree, const tstring& path) {
  try {
    const auto child = tree.get_child_optional(path);
    if (!child) {
      trace_formed_by([&] {
        const boost::property_tree::ptree_bad_path missing("No such node", tptree::path_type(path));
        return L"EXCEPTION: in utilities::get_t(tstring), what: " + from_utf8(missing.what());
      });
      return nullptr;
    }
    const tstring& value = child->data();
    return iequals(value, L"null") ? nullptr : &value;
  } catch (const std::exception& e) {
    trace_formed_by([&] { return L"EXCEPTION: in utilities::get_t(tstring), what: " + from_utf8(e.what()); });
    return nullptr;
  }
}

}  // namespace

tstring get_t(const tptree& tree, const tstring& path, const tstring& default_value) {
  return get_t_in_place(tree, path, default_value);
}

const tstring& get_t_in_place(const tptree& tree, const tstring& path, const tstring& default_value) {
  const tstring* value = text_at_path(tree, path);
  return value != nullptr ? *value : default_value;
}

std::wstring_view get_t_view(const tptree& tree, const tstring& path, std::wstring_view default_value) {
  const tstring* value = text_at_path(tree, path);
  return value != nullptr ? std::wstring_view(*value) : default_value;
}

tptree get_t(const tptree& tree, const tstring& path, const tptree& default_value) {
  try {
    return get_t_in_place(tree, path, default_value);
  } catch (const std::exception& e) {
    trace_formed_by([&] { return L"EXCEPTION: in utilities::get_t(tptree) what: " + from_utf8(e.what()); });
    return default_value;
  }
}

const tptree& get_t_in_place(const tptree& tree, const tstring& path, const tptree& default_value) {
  const auto child = tree.get_child_optional(path);
  return child ? *child : default_value;
}

}  // namespace utilities
