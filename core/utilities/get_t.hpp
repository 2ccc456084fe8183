// Reading a request parameter with a default.
#pragma once

#include <string_view>

#include "protocol/tstring.hpp"

namespace utilities {

// The text at `path`; the default when the path is missing or the value is "null" in any case.
tstring get_t(const tptree& tree, const tstring& path, const tstring& default_value);
// As get_t, without copying the text (an image in base64 runs to tens of MiB): the result is
// the tree's own text or `default_value`, so both must outlive its use.
const tstring& get_t_in_place(const tptree& tree, const tstring& path, const tstring& default_value);
const tstring& get_t_in_place(const tptree& tree, const tstring& path, tstring&& default_value) = delete;
// The same as a view, for a default that is a literal.
std::wstring_view get_t_view(const tptree& tree, const tstring& path, std::wstring_view default_value);
// A copy of the subtree at `path`, or of the default.
tptree get_t(const tptree& tree, const tstring& path, const tptree& default_value);
// The subtree at `path` where the tree holds it, or `default_value`; both must outlive its use.
const tptree& get_t_in_place(const tptree& tree, const tstring& path, const tptree& default_value);
const tptree& get_t_in_place(const tptree& tree, const tstring& path, tptree&& default_value) = delete;

}  // namespace utilities
