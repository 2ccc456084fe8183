// Text and tree types of the protocol core. Texts are wide strings inside the
// system; they become UTF-8 only on the wire and UTF-16 only at the driver.
#pragma once

#include <string>

#include <boost/property_tree/ptree.hpp>

using tstring = std::wstring;
using tptree = boost::property_tree::wptree;

namespace boost::property_tree {

// Texts put into a tree as they stand. The tree's default translation of a character pointer
// goes through a wide string stream, built anew for every value: the same text, at several
// times the cost, on every message of the protocol.
template <typename Text>
struct verbatim_text_translator {
  using internal_type = std::wstring;
  using external_type = Text;
  boost::optional<std::wstring> put_value(const Text& text) const {
    return text == nullptr ? boost::optional<std::wstring>() : boost::optional<std::wstring>(std::wstring(text));
  }
};

template <>
struct translator_between<std::wstring, const wchar_t*> {
  using type = verbatim_text_translator<const wchar_t*>;
};

template <std::size_t N>
struct translator_between<std::wstring, wchar_t[N]> {
  using type = verbatim_text_translator<const wchar_t*>;
};

}  // namespace boost::property_tree
