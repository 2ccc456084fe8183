/*
 * Connects libtiff to a tiff_memory object through client callbacks instead of a file. Reads copy
 * from view at position, writes grow bytes and re-point view at it, and seeks move position from
 * the start, the current place or the end of view. size reports the view's length, and close and
 * map do nothing. open_tiff sets a cap on single allocations, silences errors and warnings, and
 * passes the memory's address as the handle every callback casts back. The memory therefore has to
 * stay at that address until the TIFF is closed.
 */
#include "tiff_memory.h"

#include <algorithm>
#include <cstring>
#include <cstdarg>

namespace imaging::detail {
namespace {

tsize_t read_proc(thandle_t handle, tdata_t data, tsize_t size) {
  auto* memory = static_cast<tiff_memory*>(handle);
  // A negative size, or a position at or past the end (reachable by seeking), reads nothing; the 0
  // tells libtiff the data has ended.
  if (size < 0 || memory->position >= memory->view.size()) return 0;
  // Example: a 100-byte view at position 90 asked for 32 bytes copies n = 10 and leaves position
  // at 100.
  const auto n = std::min<uint64_t>(static_cast<uint64_t>(size), memory->view.size() - memory->position);
  std::memcpy(data, memory->view.data() + memory->position, n);
  memory->position += n;
  return static_cast<tsize_t>(n);
}

tsize_t write_proc(thandle_t handle, tdata_t data, tsize_t size) {
  auto* memory = static_cast<tiff_memory*>(handle);
  // Memory opened for decoding has writable false, so every write is refused with -1.
  if (!memory->writable || size < 0) return -1;
  // No exception may cross libtiff's frames: a failed growth is a failed write.
  try {
    const uint64_t end = memory->position + static_cast<uint64_t>(size);
    // A write past the end, including one after a seek beyond it, grows bytes; resize zero-fills
    // any gap between the old end and position.
    if (end > memory->bytes.size()) memory->bytes.resize(end);
    std::memcpy(memory->bytes.data() + memory->position, data, static_cast<std::size_t>(size));
    // resize may move the buffer, so view is re-pointed after each write; reads and size_proc then
    // see what was written.
    memory->view = memory->bytes;
    memory->position = end;
    return size;
  } catch (...) {
    return -1;
  }
}

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  auto* memory = static_cast<tiff_memory*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = memory->position;
  if (whence == SEEK_END) base = memory->view.size();
  // Any whence other than SEEK_CUR or SEEK_END counts from 0. A position past the end is kept:
  // reads there return 0 and writes grow the buffer.
  memory->position = base + offset;
  return memory->position;
}

int close_proc(thandle_t) { return 0; }

toff_t size_proc(thandle_t handle) { return static_cast<tiff_memory*>(handle)->view.size(); }

// Returning 0 declines mapping, so libtiff reads everything through read_proc.
int map_proc(thandle_t, tdata_t*, toff_t*) { return 0; }

void unmap_proc(thandle_t, tdata_t, toff_t) {}

}  // namespace

// Complaints about a damaged file are the decoder's business, not standard error's.
static int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

tiff_ptr open_tiff(tiff_memory& memory, const char* mode) {
  std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  if (!options) return nullptr;
  // A damaged file must not make libtiff ask for more than an image of the largest accepted size.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t{160} << 20);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
  // "memory" only names the stream; a refusal by libtiff yields a null tiff_ptr.
  return tiff_ptr(TIFFClientOpenExt("memory", mode, &memory, read_proc, write_proc, seek_proc, close_proc, size_proc,
                                    map_proc, unmap_proc, options.get()));
}

}  // namespace imaging::detail
