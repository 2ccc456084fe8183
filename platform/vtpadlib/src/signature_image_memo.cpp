/*
 * Keeps at most one rendered image, tied to the exact signature and request. A size query fills it
 * and the byte fetch takes it out, so a matching pair of calls renders only once.
 */
#include "signature_image_memo.h"

#include <utility>

namespace vtpadsim {

bool signature_image_memo::holds(const captured_signature& signature, const image_request& request) const {
  return kept_ && kept_->request == request && kept_->signature == signature;
}

const std::vector<uint8_t>& signature_image_memo::for_size_query(captured_signature signature,
                                                                 const image_request& request) {
  if (!holds(signature, request)) {
    // The old image goes before the new one is made: never two large images at once.
    kept_.reset();
    std::vector<uint8_t> image = render_signature(signature, request);
    // The signature is taken by value so that it can be moved into the kept entry.
    kept_.emplace(kept_image{std::move(signature), request, std::move(image)});
  }
  return kept_->image;
}

std::vector<uint8_t> signature_image_memo::for_bytes(const captured_signature& signature,
                                                     const image_request& request) {
  if (!holds(signature, request)) {
    kept_.reset();
    return render_signature(signature, request);
  }
  // The image is moved out, so the entry is empty before it is dropped.
  std::vector<uint8_t> image = std::move(kept_->image);
  kept_.reset();
  return image;
}

}  // namespace vtpadsim
