// libtiff over bytes in memory: a read-only view for decoding, a growable buffer for encoding.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace imaging::detail {

struct tiff_closer {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using tiff_ptr = std::unique_ptr<TIFF, tiff_closer>;

struct tiff_memory {
  std::vector<uint8_t> bytes;
  std::span<const uint8_t> view;  // what reads see; follows bytes while writing
  bool writable = false;
  uint64_t position = 0;
};

// Opens a TIFF on the memory ("r" or "w"); nullptr when libtiff refuses. The memory must outlive it.
tiff_ptr open_tiff(tiff_memory& memory, const char* mode);

}  // namespace imaging::detail
