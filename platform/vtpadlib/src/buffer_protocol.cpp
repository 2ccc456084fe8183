/*
 * Implements the size-query-then-copy protocol for raw bytes, for UTF-16 text counted in bytes
 * with its zero, and for UTF-16 text counted in units. Each function refuses a null size pointer
 * and answers a null buffer with the needed size. A smaller buffer gets too_small, with the buffer
 * and the size left untouched; otherwise it copies and stores the size.
 */
#include "buffer_protocol.h"

#include <cstring>
#include <limits>

#include "error_codes.h"

namespace vtpadsim {

namespace {

int32_t checked_size(std::size_t size) {
  // A size above INT32_MAX cannot be reported in an int32_t, so it throws too_small instead of
  // wrapping to a negative count.
  if (size > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) throw error(too_small, "size");
  return static_cast<int32_t>(size);
}

}  // namespace

int32_t deliver_bytes(const std::vector<uint8_t>& bytes, uint8_t* buffer_or_null, int32_t* size) {
  if (size == nullptr) return null_pointer;
  const int32_t needed = checked_size(bytes.size());
  if (buffer_or_null == nullptr) {
    *size = needed;
    return ok;
  }
  if (*size < needed) return too_small;
  // An empty vector may return a null data(), so memcpy is skipped when there is nothing to copy.
  if (needed > 0) std::memcpy(buffer_or_null, bytes.data(), bytes.size());
  *size = needed;
  return ok;
}

int32_t deliver_text_bytes(const std::u16string& text, char16_t* buffer_or_null, int32_t* size_bytes) {
  if (size_bytes == nullptr) return null_pointer;
  // E.g. u"abc" needs (3 + 1) * 2 = 8 bytes, and c_str supplies the zero that is copied with the
  // text.
  const int32_t needed = checked_size((text.size() + 1) * sizeof(char16_t));
  if (buffer_or_null == nullptr) {
    *size_bytes = needed;
    return ok;
  }
  if (*size_bytes < needed) return too_small;
  std::memcpy(buffer_or_null, text.c_str(), static_cast<std::size_t>(needed));
  *size_bytes = needed;
  return ok;
}

int32_t deliver_text_units(const std::u16string& text, char16_t* buffer_or_null, int32_t* length_units) {
  if (length_units == nullptr) return null_pointer;
  const int32_t needed = checked_size(text.size());
  if (buffer_or_null == nullptr) {
    *length_units = needed;
    return ok;
  }
  if (*length_units < needed) return too_small;
  std::memcpy(buffer_or_null, text.data(), text.size() * sizeof(char16_t));
  // E.g. u"abc" with *length_units 3 gets three units and no zero; with 4 or more, a zero follows
  // at index 3, and 3 is stored either way.
  if (*length_units > needed) buffer_or_null[needed] = u'\0';
  *length_units = needed;
  return ok;
}

}  // namespace vtpadsim
