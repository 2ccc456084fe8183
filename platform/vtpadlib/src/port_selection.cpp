/*
 * Parses the ';'-separated port-selection text into port_item values and tests pads against them.
 * Each piece is trimmed and matched without regard to case. One bad piece rejects the whole text,
 * and a selection with no items selects every pad. selection_matches accepts a pad when any item
 * accepts it.
 */
#include "port_selection.h"

#include <algorithm>
#include <boost/algorithm/string.hpp>
#include <cctype>

namespace vtpadsim {

namespace {

std::optional<int32_t> parse_port_number(const std::string& digits) {
  // Allowing at most three digits keeps std::stoi far from overflow. The range check then rejects
  // 0 and anything above 256, so "COM0" and "COM300" fail.
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return std::nullopt;
  }
  const int32_t number = std::stoi(digits);
  if (number < 1 || number > 256) return std::nullopt;
  return number;
}

bool valid_ip_text(const std::string& text) {
  // Accepts at most 31 characters, each a letter, a digit, '.', ':' or '-'.
  if (text.empty() || text.size() > 31) return false;
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '.' || c == ':' || c == '-';
  });
}

}  // namespace

std::optional<port_item> parse_port_item(const std::string& raw) {
  const std::string text = boost::algorithm::trim_copy(raw);
  const std::string upper = boost::algorithm::to_upper_copy(text);
  if (upper == "HID") return port_item{port_item::kind::hid, 0, {}};
  if (upper == "ALL") return port_item{port_item::kind::all_ports, 0, {}};
  if (upper == "-1") return port_item{port_item::kind::everything, 0, {}};
  // A "COM" prefix followed by a bad number fails at once instead of falling through to the
  // bare-number case.
  if (upper.rfind("COM", 0) == 0) {
    if (auto number = parse_port_number(upper.substr(3))) return port_item{port_item::kind::com, *number, {}};
    return std::nullopt;
  }
  if (upper.rfind("IP=", 0) == 0) {
    // The address is taken from the trimmed text, not the upper-case copy, so its case is kept.
    const std::string address = text.substr(3);
    if (!valid_ip_text(address)) return std::nullopt;
    return port_item{port_item::kind::ip, 0, address};
  }
  // A bare number is read as a COM port: "5" selects COM5.
  if (auto number = parse_port_number(upper)) return port_item{port_item::kind::com, *number, {}};
  return std::nullopt;
}

std::optional<std::vector<port_item>> parse_port_selection(const std::string& text) {
  std::vector<std::string> pieces;
  boost::algorithm::split(pieces, text, [](char c) { return c == ';'; });
  std::vector<port_item> items;
  for (const auto& piece : pieces) {
    // Blank pieces are skipped: "COM3; ;HID" yields two items, and ";;" yields none and so selects
    // everything.
    if (boost::algorithm::trim_copy(piece).empty()) continue;
    auto item = parse_port_item(piece);
    if (!item) return std::nullopt;
    items.push_back(std::move(*item));
  }
  if (items.empty()) items.push_back(port_item{port_item::kind::everything, 0, {}});
  return items;
}

bool selection_matches(const std::vector<port_item>& selection, const pad_spec& pad) {
  return std::any_of(selection.begin(), selection.end(), [&](const port_item& item) {
    switch (item.what) {
      case port_item::kind::everything:
        return true;
      case port_item::kind::hid:
        return pad.port == port_kind::hid;
      case port_item::kind::all_ports:
        return true;
      case port_item::kind::com:
        return pad.port == port_kind::com && pad.com_port == item.com_port;
      case port_item::kind::ip:
        // IP addresses are compared without regard to case, in the same way they were parsed.
        return pad.port == port_kind::ip && boost::algorithm::iequals(pad.ip_address, item.ip_address);
    }
    return false;
  });
}

}  // namespace vtpadsim
