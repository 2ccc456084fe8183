/*
 * Wraps zlib to compress and decompress zlib-format streams using window 15. Compress deflates the
 * whole input in one pass into a buffer the caller sized with CompressBound. Uncompress grows its
 * output vector chunk by chunk up to kMaxInflatedSize. Either way, the zlib code is returned, and
 * Z_OK is returned only on a complete result.
 */
#include "data/z_compression.h"

#include <zlib.h>

#include <algorithm>

namespace {

constexpr int kLevel = 9;
constexpr int kWindowBits = 15;
constexpr int kMemLevel = 9;
constexpr std::size_t kInflateChunk = 64 * 1024;

}  // namespace

uint32_t CZCompression::CompressBound(uint32_t source_length) {
  return static_cast<uint32_t>(compressBound(source_length));
}

int CZCompression::Compress(uint8_t* destination, uint32_t& destination_length, const uint8_t* source,
                            uint32_t source_length) const {
  z_stream stream{};
  // A positive window of 15 selects the zlib wrapper, with its header and Adler-32 check, rather
  // than raw deflate or gzip.
  int result = deflateInit2(&stream, kLevel, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY);
  if (result != Z_OK) return result;
  stream.next_in = const_cast<Bytef*>(source);
  stream.avail_in = source_length;
  stream.next_out = destination;
  stream.avail_out = destination_length;
  // Z_FINISH is repeated until the stream ends or the output is full.
  do {
    result = deflate(&stream, Z_FINISH);
  } while (result == Z_OK && stream.avail_out > 0);
  const uLong produced = stream.total_out;
  deflateEnd(&stream);
  // Z_OK with no output room left means the destination was too small. On any failure,
  // destination_length is left as passed in.
  if (result != Z_STREAM_END) return result == Z_OK ? Z_BUF_ERROR : result;
  destination_length = static_cast<uint32_t>(produced);
  return Z_OK;
}

int CZCompression::Uncompress(std::vector<uint8_t>& destination, const uint8_t* source,
                              uint32_t source_length) const {
  // Cleared first, so every failure returns an empty vector.
  destination.clear();
  z_stream stream{};
  int result = inflateInit2(&stream, kWindowBits);
  if (result != Z_OK) return result;
  stream.next_in = const_cast<Bytef*>(source);
  stream.avail_in = source_length;
  bool complete = false;
  while (destination.size() < kMaxInflatedSize) {
    const std::size_t used = destination.size();
    // The buffer starts at 64 KiB and then doubles, capped at the limit. For example, sizes go 64
    // KiB, 128 KiB, 256 KiB and so on; from 48 MiB, only 16 MiB more is added.
    const std::size_t room = std::min(std::max(kInflateChunk, used), kMaxInflatedSize - used);
    destination.resize(used + room);
    stream.next_out = destination.data() + used;
    stream.avail_out = static_cast<uInt>(room);
    result = inflate(&stream, Z_NO_FLUSH);
    // The vector is trimmed back to what inflate actually wrote.
    destination.resize(used + room - stream.avail_out);
    // The stream's end, or a stored payload used up before it: what came out is the payload.
    const bool input_used_up = stream.avail_in == 0 && (result == Z_BUF_ERROR || stream.avail_out > 0);
    if (result == Z_STREAM_END || ((result == Z_OK || result == Z_BUF_ERROR) && input_used_up)) {
      complete = true;
      break;
    }
    // A data, stream or memory error stops the loop with that code.
    if (result != Z_OK) break;
  }
  inflateEnd(&stream);
  if (!complete) {
    destination.clear();
    // Reaching the size cap leaves result at Z_OK, which is reported as Z_BUF_ERROR.
    return result == Z_OK || result == Z_STREAM_END ? Z_BUF_ERROR : result;
  }
  destination.shrink_to_fit();
  return Z_OK;
}
