/*
 * Maps each result code to a fixed UTF-16 description by searching a constant table in order. A
 * code with no entry gets an empty string, and VTControlGetErrorString turns that into -3.
 */
#include "error_codes.h"

#include <array>
#include <utility>

namespace vtpadsim {

namespace {

struct code_text {
  int32_t code;
  const char16_t* text;
};

// The template count must equal the number of entries, one per enumerator. Codes such as -10,
// which have no entry, get no text.
constexpr std::array<code_text, 16> texts{{
    {ok, u"The operation completed successfully."},
    {failed, u"The operation failed."},
    {null_pointer, u"A required pointer argument is null."},
    {invalid_parameter, u"A parameter is outside its allowed range."},
    {index_out_of_range, u"The pad index is outside the range of the counted pads."},
    {no_pad_open, u"No pad is open."},
    {pad_in_use, u"The pad is already open."},
    {pad_disconnected, u"The pad is no longer connected."},
    {no_such_memory, u"The image memory does not exist on this pad."},
    {wrong_capture_state, u"The function is not allowed in the current signature capture state."},
    {no_standby_image, u"No standby image is stored on the pad."},
    {no_encryption_cert, u"No encryption certificate has been set."},
    {not_created, u"A required object could not be obtained or created."},
    {too_small, u"The content does not fit into the given buffer or area."},
    {not_supported, u"The function is not supported by this pad."},
    {no_signature_data, u"No signature data is available."},
}};

}  // namespace

std::u16string error_text(int32_t code) {
  for (const auto& entry : texts) {
    // The stored pointer becomes a new u16string copied up to its terminator, so callers own the
    // result.
    if (entry.code == code) return entry.text;
  }
  return {};
}

}  // namespace vtpadsim
