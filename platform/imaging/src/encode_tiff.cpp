// TIFF in one strip per 64 KiB of rows. A 1-bit image is written black-is-zero, white-is-zero or
// with a colour map, as its palette demands; 24-bit as RGB; 32-bit as RGB with unassociated
// (straight) alpha. Group 3/4 fax codes apply to 1-bit images only.
#include <stdexcept>

#include "image_codec.h"
#include "tiff_memory.h"

namespace imaging {
namespace {

void set_photometric_1bit(TIFF* tiff, const image& source) {
  // Alpha bytes are masked off; a palette shorter than two entries falls back to black for index 0
  // and white for index 1.
  const uint32_t entry0 = source.palette.size() > 0 ? source.palette[0] & 0xFFFFFFu : 0u;
  const uint32_t entry1 = source.palette.size() > 1 ? source.palette[1] & 0xFFFFFFu : 0xFFFFFFu;
  // Pure black and white need no colour map: 0 black with 1 white is MINISBLACK, and the reverse
  // is MINISWHITE.
  if (entry0 == 0 && entry1 == 0xFFFFFF) {
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  } else if (entry0 == 0xFFFFFF && entry1 == 0) {
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  } else {
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    uint16_t red[2], green[2], blue[2];
    for (int i = 0; i < 2; ++i) {
      const uint32_t c = i == 0 ? entry0 : entry1;
      // TIFF colour maps are 16-bit; multiplying by 257 maps 0..255 onto 0..65535, so 0x80 becomes
      // 32896.
      red[i] = static_cast<uint16_t>(((c >> 16) & 0xFF) * 257);
      green[i] = static_cast<uint16_t>(((c >> 8) & 0xFF) * 257);
      blue[i] = static_cast<uint16_t>((c & 0xFF) * 257);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red, green, blue);
  }
}

// A row in TIFF's sample order: R, G, B (, A).
void tiff_row(const image& source, int32_t y, std::vector<uint8_t>& out) {
  const uint8_t* in = source.row(y);
  if (source.format == pixel_format::indexed1) {
    // assign and resize reuse the vector's capacity, so one buffer serves every row.
    out.assign(in, in + source.stride());
    return;
  }
  const bool alpha = source.format == pixel_format::argb32;
  const int step = source.format == pixel_format::rgb24 ? 3 : 4;
  out.resize(static_cast<std::size_t>(source.width) * (alpha ? 4 : 3));
  uint8_t* o = out.data();
  for (int32_t x = 0; x < source.width; ++x, in += step) {
    *o++ = in[2];
    *o++ = in[1];
    *o++ = in[0];
    if (alpha) *o++ = in[3];
  }
}

bool write_tiff(TIFF* tiff, const image& source, int compression) {
  const bool one_bit = source.format == pixel_format::indexed1;
  const bool alpha = source.format == pixel_format::argb32;
  // Fax codings take only 1-bit data; returning false makes encode_tiff throw invalid_argument.
  if (!one_bit && (compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4 ||
                   compression == COMPRESSION_CCITTRLE))
    return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(source.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(source.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, one_bit ? 1 : 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, one_bit ? 1 : alpha ? 4 : 3);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // These fields are all set before any scanline is written, so the layout is fixed when writing
  // begins.
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  if (one_bit) {
    set_photometric_1bit(tiff, source);
  } else {
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  }
  if (alpha) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(source.dpi_x));
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(source.dpi_y));
  // Passing 0 lets libtiff choose the number of rows per strip from the row size.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  std::vector<uint8_t> row;
  for (int32_t y = 0; y < source.height; ++y) {
    tiff_row(source, y, row);
    // Rows go strictly in order from 0; a negative result from libtiff ends the encoding with
    // false.
    if (TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) < 0) return false;
  }
  return TIFFWriteDirectory(tiff) != 0;
}

}  // namespace

std::vector<uint8_t> encode_tiff(const image& source, int libtiff_compression) {
  // A 0 from the caller picks the default: Group 4 fax for 1-bit images and LZW for all others.
  const int compression = libtiff_compression != 0 ? libtiff_compression
                          : source.format == pixel_format::indexed1 ? COMPRESSION_CCITTFAX4
                                                                      : COMPRESSION_LZW;
  // Checked before opening, so a codec absent from the libtiff build is reported as a bad argument
  // rather than as a write failure.
  if (!TIFFIsCODECConfigured(static_cast<uint16_t>(compression)))
    throw std::invalid_argument("TIFF compression not available");
  detail::tiff_memory memory;
  // Marked writable before open_tiff so that the memory stream accepts output.
  memory.writable = true;
  detail::tiff_ptr tiff = detail::open_tiff(memory, "w");
  if (!tiff) throw std::runtime_error("TIFF writer not opened");
  if (!write_tiff(tiff.get(), source, compression)) throw std::invalid_argument("TIFF encoding refused");
  tiff.reset();  // closing flushes the last directory
  // The bytes are moved out only after the handle has been closed.
  return std::move(memory.bytes);
}

}  // namespace imaging
