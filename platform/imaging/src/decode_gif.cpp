// The first frame of a GIF, painted on its logical screen (transparent where the frame does not
// reach). Records are read one at a time, so that sizes are checked before anything is allocated
// and later frames are never read.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs.h"

namespace imaging::detail {
namespace {

struct memory_reader {
  std::span<const uint8_t> bytes;
  std::size_t at = 0;
};

int read_from_memory(GifFileType* gif, GifByteType* out, int length) {
  auto* reader = static_cast<memory_reader*>(gif->UserData);
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), reader->bytes.size() - reader->at);
  std::memcpy(out, reader->bytes.data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

struct gif_closer {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// Reads an extension; a graphics control block sets the transparent index.
bool read_extension(GifFileType* gif, int& transparent) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
    GraphicsControlBlock control{};
    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
  }
  while (block != nullptr)
    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
  return true;
}

// Rows of the frame in the order they are stored: interlaced frames come in four passes.
std::vector<int> row_order(int height, bool interlaced) {
  std::vector<int> order;
  if (!interlaced) {
    for (int y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  return order;
}

bool read_frame(GifFileType* gif, int transparent, pixel_sink& sink) {
  if (DGifGetImageDesc(gif) != GIF_OK) return false;
  const GifImageDesc& desc = gif->Image;
  if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > gif->SWidth || desc.Height > gif->SHeight) return false;
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (map == nullptr) return false;
  // The storage comes zero-filled: transparent where the frame does not reach.
  uint8_t* pixels = sink.storage(gif->SWidth, gif->SHeight);
  if (pixels == nullptr) return false;
  std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
  for (const int y : row_order(desc.Height, desc.Interlace)) {
    if (DGifGetLine(gif, line.data(), desc.Width) != GIF_OK) return false;
    const int ty = desc.Top + y;
    if (ty < 0 || ty >= gif->SHeight) continue;
    uint8_t* row = pixels + sink_stride(gif->SWidth) * static_cast<std::size_t>(ty);
    for (int x = 0; x < desc.Width; ++x) {
      const int tx = desc.Left + x;
      const int index = line[static_cast<std::size_t>(x)];
      if (tx < 0 || tx >= gif->SWidth || index == transparent || index >= map->ColorCount) continue;
      const GifColorType& c = map->Colors[index];
      uint8_t* p = row + 4 * static_cast<std::size_t>(tx);
      p[0] = c.Blue;
      p[1] = c.Green;
      p[2] = c.Red;
      p[3] = 255;
    }
  }
  return true;
}

}  // namespace

bool decode_gif(std::span<const uint8_t> bytes, pixel_sink& sink) {
  memory_reader reader{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, gif_closer> gif(DGifOpen(&reader, read_from_memory, &error));
  if (!gif || !acceptable_size(gif->SWidth, gif->SHeight)) return false;
  int transparent = NO_TRANSPARENT_COLOR;
  while (true) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) != GIF_OK) return false;
    if (record == IMAGE_DESC_RECORD_TYPE) return read_frame(gif.get(), transparent, sink);
    if (record == EXTENSION_RECORD_TYPE) {
      if (!read_extension(gif.get(), transparent)) return false;
      continue;
    }
    return false;  // the trailer or anything unknown before the first frame
  }
}

}  // namespace imaging::detail
