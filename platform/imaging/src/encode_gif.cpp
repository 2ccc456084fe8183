// GIF: a palette of at most 256 colours. A 1-bit image keeps its two entries (a transparent
// entry becomes the transparent colour); colour images take their own colours when there are
// at most 256 of them, else a uniform 6x6x6 cube, with pixels of low alpha transparent.
#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "image_codec.h"

namespace imaging {
namespace {

// Both the colour visible_colour gives faint pixels and the palette entry that stands for
// transparency; an alpha of 0 is what marks an entry transparent.
constexpr uint32_t kTransparentKey = 0x00000000u;

struct indexed_image {
  std::vector<uint32_t> palette;  // ARGB, alpha 0 marks the transparent entry
  // One palette index per pixel, row by row with no padding.
  std::vector<GifByteType> indices;
  // Index of the transparent entry, or NO_TRANSPARENT_COLOR.
  int transparent = NO_TRANSPARENT_COLOR;
};

uint32_t visible_colour(uint32_t argb) {
  // GIF transparency is all or nothing: faint pixels vanish, the rest are shown over white.
  return (argb >> 24) < 128 ? kTransparentKey : composite_over(argb, 0xFFFFFF);
}

int nearest_cube_index(uint32_t rgb) {
  // Rounds a channel to one of six levels: 0 gives 0, 128 gives (640 + 127) / 255 = 3, and 255
  // gives 5; so (255, 128, 0) lands at 5 * 36 + 3 * 6 + 0 = 198.
  auto level = [](uint32_t c) { return static_cast<int>((c * 5 + 127) / 255); };
  return level((rgb >> 16) & 0xFF) * 36 + level((rgb >> 8) & 0xFF) * 6 + level(rgb & 0xFF);
}

// First tries an exact palette in first-seen order; on the 257th distinct colour it gives up and
// maps every pixel onto the cube instead.
indexed_image index_colours(const image& source) {
  indexed_image result;
  result.indices.resize(static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height));
  std::unordered_map<uint32_t, int> seen;
  bool exact = true;
  for (int32_t y = 0; y < source.height && exact; ++y)
    for (int32_t x = 0; x < source.width; ++x) {
      const uint32_t colour = visible_colour(source.argb_at(x, y));
      auto [it, added] = seen.emplace(colour, static_cast<int>(seen.size()));
      // Only a new colour can push the count past 256; indices written before the break are all
      // overwritten by the cube pass.
      if (added && seen.size() > 256) {
        exact = false;
        break;
      }
      result.indices[static_cast<std::size_t>(y) * source.width + x] = static_cast<GifByteType>(it->second);
    }
  if (exact) {
    result.palette.resize(seen.size());
    // Each colour goes into the slot of the index it was given.
    for (const auto& [colour, index] : seen) result.palette[static_cast<std::size_t>(index)] = colour;
  } else {
    // Entry i has red level i / 36, green level (i / 6) % 6 and blue level i % 6, each level times
    // 51, matching nearest_cube_index.
    for (int i = 0; i < 216; ++i)
      result.palette.push_back(0xFF000000u | uint32_t(i / 36 * 51) << 16 | uint32_t(i / 6 % 6 * 51) << 8 | uint32_t(i % 6 * 51));
    bool any_transparent = false;
    for (int32_t y = 0; y < source.height; ++y)
      for (int32_t x = 0; x < source.width; ++x) {
        const uint32_t colour = visible_colour(source.argb_at(x, y));
        any_transparent = any_transparent || colour == kTransparentKey;
        // Index 216 is the transparent entry appended below, which exists only if some pixel uses
        // it.
        result.indices[static_cast<std::size_t>(y) * source.width + x] =
            static_cast<GifByteType>(colour == kTransparentKey ? 216 : nearest_cube_index(colour));
      }
    if (any_transparent) result.palette.push_back(kTransparentKey);
  }
  // If several entries have alpha 0, the last one is taken.
  for (std::size_t i = 0; i < result.palette.size(); ++i)
    if (result.palette[i] >> 24 == 0) result.transparent = static_cast<int>(i);
  return result;
}

// Keeps the source's first two palette entries, padding with opaque white, and unpacks bits from
// the high bit down: x = 10 reads byte 1, bit 5.
indexed_image index_two_colours(const image& source) {
  indexed_image result;
  result.palette = source.palette;
  result.palette.resize(2, 0xFFFFFFFFu);
  result.indices.resize(static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height));
  for (int32_t y = 0; y < source.height; ++y) {
    const uint8_t* row = source.row(y);
    for (int32_t x = 0; x < source.width; ++x)
      result.indices[static_cast<std::size_t>(y) * source.width + x] = (row[x / 8] >> (7 - x % 8)) & 1;
  }
  // An entry with alpha below 128 becomes transparent; when both qualify, entry 1 wins.
  for (std::size_t i = 0; i < 2; ++i)
    if (result.palette[i] >> 24 < 128) result.transparent = static_cast<int>(i);
  return result;
}

// Output callback that appends to the vector passed to EGifOpen and reports the full length, or 0
// when the vector cannot grow.
int append_bytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  try {
    out->insert(out->end(), data, data + length);
    return length;
  } catch (...) {
    return 0;  // no exception may cross giflib's frames
  }
}

// Closes the writer on the paths that throw before the explicit close below.
struct gif_writer_closer {
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};

struct colour_map_deleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

}  // namespace

std::vector<uint8_t> encode_gif(const image& source) {
  const indexed_image indexed =
      source.format == pixel_format::indexed1 ? index_two_colours(source) : index_colours(source);
  // Colour map sizes are powers of two and at least 2: 217 entries give 256, and 2 entries give 2.
  int size = 2;
  while (size < static_cast<int>(indexed.palette.size())) size *= 2;
  std::unique_ptr<ColorMapObject, colour_map_deleter> map(GifMakeMapObject(size, nullptr));
  if (!map) throw std::bad_alloc();
  for (std::size_t i = 0; i < indexed.palette.size(); ++i) {
    const uint32_t c = indexed.palette[i];
    // GifColorType holds red, green and blue in that order.
    map->Colors[i] = {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)};
  }
  std::vector<uint8_t> out;
  int error = 0;
  std::unique_ptr<GifFileType, gif_writer_closer> gif(EGifOpen(&out, append_bytes, &error));
  if (!gif) throw std::runtime_error("GIF writer not opened");
  // GIF89 is needed for the graphics control extension.
  EGifSetGifVersion(gif.get(), true);
  bool ok = EGifPutScreenDesc(gif.get(), source.width, source.height, 8, 0, map.get()) == GIF_OK;
  if (ok && indexed.transparent != NO_TRANSPARENT_COLOR) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.DelayTime = 0;
    control.TransparentColor = indexed.transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    ok = EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
  }
  // A single full-screen frame at 0, 0, not interlaced, using the global map.
  ok = ok && EGifPutImageDesc(gif.get(), 0, 0, source.width, source.height, false, nullptr) == GIF_OK;
  // Rows go out one at a time, and the first failure stops the loop.
  for (int32_t y = 0; ok && y < source.height; ++y)
    ok = EGifPutLine(gif.get(), const_cast<GifByteType*>(indexed.indices.data()) + static_cast<std::size_t>(y) * source.width,
                     source.width) == GIF_OK;
  // Closing writes the trailer; the bytes are complete only afterwards.
  GifFileType* raw = gif.release();
  // The close is evaluated first, so the writer is freed even after an earlier failure, and a
  // failed close also fails the encode.
  ok = EGifCloseFile(raw, &error) == GIF_OK && ok;
  if (!ok) throw std::runtime_error("GIF encoding failed");
  return out;
}

}  // namespace imaging
