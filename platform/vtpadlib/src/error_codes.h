// Result codes of the simulated driver and their texts. Codes that the protocol core
// produces itself (-3, -5, -6, -19, -21, -25, -85) carry texts that fit both uses,
// because the core asks this library for the description of every code above -400.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vtpadsim {

enum result_code : int32_t {
  ok = 0,
  failed = -1,
  null_pointer = -2,
  invalid_parameter = -3,
  index_out_of_range = -4,
  no_pad_open = -5,
  pad_in_use = -6,
  pad_disconnected = -7,
  no_such_memory = -8,
  wrong_capture_state = -9,
  no_standby_image = -11,
  no_encryption_cert = -12,
  not_created = -19,
  too_small = -21,
  not_supported = -25,
  no_signature_data = -85,
};

// The UTF-16 text for a code; empty when the code has none.
std::u16string error_text(int32_t code);

// Raised inside the library, answered as the code by every exported function.
class error : public std::runtime_error {
 public:
  error(int32_t code, const std::string& what) : std::runtime_error(what), code_(code) {}
  explicit error(int32_t code) : error(code, "vtpadsim error " + std::to_string(code)) {}
  int32_t code() const noexcept { return code_; }

 private:
  int32_t code_;
};

}  // namespace vtpadsim
