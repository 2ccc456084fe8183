// Signature images on request: a page chooses the resolution, the size, the pen width, the
// colour and the options, and the points come from any pad or any SignData it imported. Whatever
// the numbers, the library answers with an image file of the chosen type or with an error; it
// neither crashes, nor overflows, nor works longer than the image it makes.
//
// Input, little-endian and packed: the model's SampleRate, MaxPressure, SensorWidth,
// SensorHeight, SensorYResolution, DisplayWidth, DisplayHeight and DisplayResolution (eight
// doubles); the call's resolution (double), width, height, file type, pen width (int32), pen
// colour (uint32) and options (int32); then the points, each x, y, pressure (doubles) and time
// (int32). Doubles rather than pad units, so that points may lie anywhere.
//
// Every request goes through the layout, where the sizes are worked out. Drawing and encoding
// take time in proportion to the canvas: under the sanitizers the largest canvas the library
// makes (2^26 pixels) takes half a minute with a one-pixel pen. So only images up to
// kLargestDrawnPixels, and no longer than kLongestDrawnSide, are drawn, and an input that runs
// into the time limit is slow drawing, not a big image.
//
// The renderer leaves out and reorders circles to be fast; its pixels must be exactly those of
// every circle drawn in full one after another. Where that plain drawing (reference_image.h)
// takes few enough pixel visits, the image is drawn both ways and compared.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "data/byte_buffer.h"
#include "data/signature_data.h"
#include "data/vt_error.h"
#include "image/signature_image.h"
#include "image/signature_layout.h"
#include "image/signature_renderer.h"
#include "reference_image.h"

namespace {

class InputReader {
 public:
  InputReader(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  // The next value, or 0 past the end.
  template <class T>
  T Read() {
    T value{};
    if (Remaining() < sizeof(T)) return value;
    std::memcpy(&value, m_data + m_offset, sizeof(T));
    m_offset += sizeof(T);
    return value;
  }
  std::size_t Remaining() const { return m_size - m_offset; }

 private:
  const uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_offset = 0;
};

struct ImageRequest {
  double dResolution;
  int32_t nWidth;
  int32_t nHeight;
  int32_t nFileType;
  int32_t nPenWidth;
  uint32_t crPen;
  int32_t nOptions;
};

constexpr std::size_t kModelSize = 8 * sizeof(double);
constexpr std::size_t kRequestSize = sizeof(double) + 6 * sizeof(int32_t);
constexpr std::size_t kPointSize = 3 * sizeof(double) + sizeof(int32_t);
constexpr int64_t kLargestDrawnPixels = int64_t{1} << 20;
// A stroke takes one step per pixel of its length: a canvas a few pixels high and hundreds of
// thousands wide holds strokes far longer than its area suggests.
constexpr int64_t kLongestDrawnSide = 8192;
// Pixel visits of the plain drawing: a tenth of a second or so under the sanitizers.
constexpr int64_t kMostReferencePixels = int64_t{1} << 21;

void ReadModel(InputReader& in, CSignatureData& model) {
  model.m_dSampleRate = in.Read<double>();
  model.m_dMaxPressure = in.Read<double>();
  model.m_dSensorWidth = in.Read<double>();
  model.m_dSensorHeight = in.Read<double>();
  model.m_dSensorYResolution = in.Read<double>();
  model.m_dSensorXResolution = model.m_dSensorYResolution;
  model.m_dDisplayWidth = in.Read<double>();
  model.m_dDisplayHeight = in.Read<double>();
  model.m_dDisplayResolution = in.Read<double>();
}

ImageRequest ReadRequest(InputReader& in) {
  ImageRequest request{};
  request.dResolution = in.Read<double>();
  request.nWidth = in.Read<int32_t>();
  request.nHeight = in.Read<int32_t>();
  request.nFileType = in.Read<int32_t>();
  request.nPenWidth = in.Read<int32_t>();
  request.crPen = in.Read<uint32_t>();
  request.nOptions = in.Read<int32_t>();
  return request;
}

std::vector<SignaturePoint> ReadPoints(InputReader& in) {
  std::vector<SignaturePoint> points;
  while (in.Remaining() >= kPointSize) {
    SignaturePoint point{};
    point.x = in.Read<double>();
    point.y = in.Read<double>();
    point.p = in.Read<double>();
    point.t = in.Read<int32_t>();
    points.push_back(point);
  }
  return points;
}

bool SmallEnoughToDraw(const CSignatureData& model, const ImageRequest& request) {
  const SignatureLayout layout = LayoutSignatureImage(model, request.dResolution, request.nWidth, request.nHeight,
                                                      request.nPenWidth, request.nOptions);
  return static_cast<int64_t>(layout.nCanvasWidth) * layout.nCanvasHeight <= kLargestDrawnPixels &&
         std::max(layout.nCanvasWidth, layout.nCanvasHeight) <= kLongestDrawnSide;
}

// The first bytes of a file of each type the encoder table names.
bool StartsAsFileType(const CByteBuffer& image, int32_t nFileType) {
  const auto bytes = image.Bytes();
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), bytes.size() < 4 ? bytes.size() : 4);
  switch (nFileType) {
    case VTSIG_FILE_TIFF: return head == std::string_view("II*\0", 4) || head == std::string_view("MM\0*", 4);
    case VTSIG_FILE_PNG: return head == "\x89PNG";
    case VTSIG_FILE_BMP: return head.substr(0, 2) == "BM";
    case VTSIG_FILE_JPEG: return head.substr(0, 2) == "\xFF\xD8";
    case VTSIG_FILE_GIF: return head.substr(0, 3) == "GIF";
    default: return false;
  }
}

// The image as rendered against every circle drawn in full. A 32-bit image is the 24-bit
// drawing recoloured, and not compared.
void CompareWithEveryCircle(const CSignatureData& model, const ImageRequest& request) {
  const int32_t nBitsPerPixel = SignatureImageBitsPerPixel(request.nOptions);
  if (nBitsPerPixel == 32) return;
  const auto expected =
      reference_image::Draw(model, request.dResolution, request.nWidth, request.nHeight, nBitsPerPixel,
                            request.nPenWidth, request.crPen, request.nOptions, kMostReferencePixels);
  if (!expected) return;
  const SignatureImage image = RenderImage(model, request.dResolution, request.nWidth, request.nHeight, nBitsPerPixel,
                                           request.nPenWidth, request.crPen, request.nOptions);
  if (image->width != expected->width || image->height != expected->height) std::abort();
  for (int32_t y = 0; y < image->height; ++y)
    for (int32_t x = 0; x < image->width; ++x)
      if (reference_image::PixelOf(*image, x, y) != expected->At(x, y)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < kModelSize + kRequestSize) return 0;
  InputReader in(data, size);
  CSignatureData model;
  ReadModel(in, model);
  const ImageRequest request = ReadRequest(in);
  const std::vector<SignaturePoint> points = ReadPoints(in);
  if (!points.empty()) model.BorrowPoints(points.data(), static_cast<DWORD>(points.size()));

  CByteBuffer image;
  try {
    if (!SmallEnoughToDraw(model, request)) return 0;
    CreateSignatureImage(model, request.dResolution, request.nWidth, request.nHeight, request.nFileType,
                         request.nPenWidth, request.crPen, request.nOptions, &image);
    CompareWithEveryCircle(model, request);
  } catch (const CVTError&) {
    return 0;  // refused, with an error the caller can report
  }
  // Success is a file of the requested type, never an empty or foreign answer.
  if (!StartsAsFileType(image, request.nFileType)) std::abort();
  return 0;
}
