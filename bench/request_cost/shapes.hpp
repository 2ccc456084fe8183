// The requests the benchmark sends: for every command that the session, the default pad, the
// API pad and API mode answer, its plainest form and the largest and most awkward forms that the
// limits let a page send.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace request_cost {

// What the session has before the request arrives.
enum class setting {
  fresh,               // a new session on the newest interface, nothing searched
  searched,            // the pads searched
  default_pad,         // the first pad open as the default pad
  default_pad_signing, // ... and a capture started
  default_pad_signed,  // ... and a signature captured and confirmed
  api_pad,             // the first pad open in API mode
  api_pad_signing,
  api_pad_signed,
};

// The limits of what a page may send, and the sizes of what the benchmark makes within them.
struct limits {
  std::size_t message;     // bytes of the largest message a connection takes
  int values;              // the most values one message may hold
  int image_side;          // of a square signature image with the most pixels
  int signature_points;    // pen samples of the signature captured before image requests
  int display_image_side;  // of a square BMP display image near the largest message
  int decoded_image_side;  // of a square PNG of one colour at the decoders' most pixels
};

struct shape {
  std::string command;
  std::string name;
  setting before;
  int pad_type = 11;
  // Builds the request in the child that sends it.
  std::function<std::string()> message;
  // Where rendering or encoding is the work itself: the name of the plain shape of the same
  // command that this one is held against (its own name for that shape); empty elsewhere.
  std::string baseline;
  // The bytes of the pixels an image file in the request decodes to (4 a pixel), where the
  // command must hold them: a compressed file of a few KiB may stand for 64 MiB of pixels, which
  // no way of decoding it can spare, so they count as its size as a reply's bytes do. 0 elsewhere.
  std::size_t decoded_bytes = 0;
};

std::vector<shape> every_shape(const limits& l);

}  // namespace request_cost
