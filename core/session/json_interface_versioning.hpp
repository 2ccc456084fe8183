// The protocol versions that gate commands, parameters, reply keys and events,
// with the one version a session currently speaks. Requests change the current version
// on their thread while pad events read it on the driver's, so every access holds a lock
// of its own that is taken last and never held while anything else is locked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

// a.b.c.d, compared part by part from the left.
using interface_version = std::array<uint32_t, 4>;

class json_interface_versioning {
 public:
  enum entry : std::size_t {
    v1_0_0_0 = 0,
    v1_0_2_4 = 1,
    v1_0_3_2 = 2,
    v1_1_0_0 = 3,
    v1_3_0_0 = 4,
    v1_4_0_0 = 5,
    v1_5_0_0 = 6,
    v1_6_0_0 = 7,
    v1_7_0_0 = 8,
    v3_1_0_0 = 9,
    current = 10
  };
  static constexpr std::size_t entry_count = 11;

  json_interface_versioning();
  virtual ~json_interface_versioning() = default;

  interface_version operator[](entry e) const;
  void set(entry e, const interface_version& version);

  // True when the version of `current_entry` is below that of `required`.
  bool version_less(entry required, entry current_entry) const;
  // True when the session's current version is below `required`: the gated feature is unavailable.
  bool below(entry required) const { return version_less(required, current); }

  // Parts between the dots: exactly four replace the entry at once (a part that is no
  // number becomes 0), any other count keeps it without splitting the text. 0, or -3 when
  // the conversion threw, which keeps the entry as well.
  int32_t parse_interface_version(entry e, const tstring& text);

  // "a.b.c.d" in decimal.
  tstring to_text(entry e) const;

 private:
  mutable std::mutex mutex_;
  std::array<interface_version, entry_count> versions_;
};

}  // namespace websocket::applications::vtpadserver
