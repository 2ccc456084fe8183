// A caller learns an image's size with one call and fetches its bytes with a second one. The
// image that the first call rendered is kept for the second, which would otherwise render it
// again and hold the caller (and the pad's lock) twice as long: a large image takes seconds.
// It is kept only for exactly the same signature and request, handed out by the call that
// fetches the bytes and dropped with it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "signature_output.h"

namespace vtpadsim {

class signature_image_memo {
 public:
  // For a size query: the image, rendered unless the one kept is for the same inputs; kept.
  const std::vector<uint8_t>& for_size_query(captured_signature signature, const image_request& request);
  // For the call that fetches the bytes: the image kept for the same inputs, or a new one;
  // nothing stays kept.
  std::vector<uint8_t> for_bytes(const captured_signature& signature, const image_request& request);

 private:
  struct kept_image {
    captured_signature signature;
    image_request request;
    std::vector<uint8_t> image;
  };
  bool holds(const captured_signature& signature, const image_request& request) const;

  std::optional<kept_image> kept_;
};

}  // namespace vtpadsim
