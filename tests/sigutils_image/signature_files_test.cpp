// Rendered signatures read back by tools that share no code with ours: Pillow, tiffinfo and
// ImageMagick. The files stay in the test output folder for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "image/signature_image.h"
#include "image/signature_layout.h"
#include "signature_fixture.h"

namespace {

// The folder is VTPAD_TEST_OUTPUT when that is set, else the system temp directory, with
// sigutils_image beneath it; create_directories does nothing when the folder exists and throws if
// it cannot be made, so every later write has somewhere to go.
std::filesystem::path OutputFolder() {
  const char* root = std::getenv("VTPAD_TEST_OUTPUT");
  std::filesystem::path folder = std::filesystem::path(root ? root : std::filesystem::temp_directory_path().string()) / "sigutils_image";
  std::filesystem::create_directories(folder);
  return folder;
}

// Runs the command through the shell and returns its standard output, read by fgets in chunks of
// up to 4095 characters; pclose as the deleter waits for the child. A failed popen yields an empty
// string, which then fails the caller's comparison.
std::string RunCommand(const std::string& command) {
  std::string output;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return output;
  std::array<char, 4096> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
  return output;
}

// What Pillow sees, with the bits per pixel read from the file's own header:
// "format mode width height dpi_x dpi_y transparency bits".
constexpr const char* kPillowScript = R"(import struct, sys
from PIL import Image
name = sys.argv[1]
data = open(name, 'rb').read()
im = Image.open(name)
im.load()
dpi = im.info.get('dpi', (0, 0))
if data[:4] == b'\x89PNG':
    bits = data[24] * {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[data[25]]
elif data[:2] == b'BM':
    bits = struct.unpack('<H', data[28:30])[0]
elif data[:3] == b'GIF':
    bits = (data[10] & 7) + 1
elif data[:2] in (b'II', b'MM'):
    per_sample = im.tag_v2.get(258)
    bits = sum(per_sample) if isinstance(per_sample, tuple) else per_sample
else:
    bits = 8 * len(im.getbands())
print(im.format, im.mode, im.width, im.height, round(float(dpi[0])), round(float(dpi[1])),
      'transparency' in im.info or im.mode == 'RGBA', bits)
)";

// The script is written afresh before every call, so the copy that runs always matches
// kPillowScript; stderr is merged, so a Python error shows up as the view in the assertion
// message.
std::string PillowView(const std::filesystem::path& file) {
  const std::filesystem::path script = OutputFolder() / "pillow_view.py";
  std::ofstream(script) << kPillowScript;
  return RunCommand("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' 2>&1");
}

struct FileCase {
  const char* name;
  int32_t file_type;
  int32_t options;
  int32_t width, height;
  const char* extension;
  const char* pillow;                  // "format mode"; 1-bit images carry the pen colour in a palette
  bool transparent;
  int bits;                            // bits per pixel in the file; 0: not checked
  std::vector<std::string> tiffinfo;   // lines tiffinfo must print
};

// Each case renders the Handwriting signature at 300 dpi into one file type and options word,
// writes the bytes unchanged to disk, then checks what Pillow, tiffinfo (TIFF only) and
// ImageMagick's identify report against the canvas that LayoutSignatureImage computes for the same
// arguments.
TEST(SigImageFiles, EachFileTypeDecodesWithIndependentTools) {
  auto s = sigutils_image_test::Handwriting(300);
  const FileCase cases[] = {
      {"tiff_1bit", 0, 0x00, 0, 0, "tif", "TIFF P", false, 1,
       {"Compression Scheme: CCITT Group 4", "Bits/Sample: 1", "Resolution: 300, 300 pixels/inch"}},
      {"tiff_24bit", 0, 0x80, 0, 0, "tif", "TIFF RGB", false, 24,
       {"Compression Scheme: LZW", "Bits/Sample: 8", "Samples/Pixel: 3", "Resolution: 300, 300 pixels/inch"}},
      {"tiff_32bit", 0, 0x180, 400, 200, "tif", "TIFF RGBA", true, 32,
       {"Compression Scheme: LZW", "Samples/Pixel: 4", "Extra Samples: 1<unassoc-alpha>"}},
      {"png_1bit", 1, 0x01, 400, 200, "png", "PNG P", false, 1, {}},
      {"png_24bit", 1, 0x80, 0, 0, "png", "PNG RGB", false, 24, {}},
      {"png_32bit", 1, 0x180, 0, 0, "png", "PNG RGBA", true, 32, {}},
      {"png_1bit_transparent", 1, 0x100, 0, 0, "png", "PNG P", true, 1, {}},
      {"bmp_1bit", 2, 0x00, 0, 0, "bmp", "BMP P", false, 1, {}},
      {"bmp_24bit", 2, 0x80, 0, 0, "bmp", "BMP RGB", false, 24, {}},
      {"bmp_32bit", 2, 0x180, 0, 0, "bmp", "BMP RGBA", true, 32, {}},
      {"jpeg_24bit", 3, 0x80, 600, 300, "jpg", "JPEG RGB", false, 24, {}},
      {"jpeg_32bit", 3, 0x180, 0, 0, "jpg", "JPEG RGB", false, 24, {}},
      {"gif_1bit", 4, 0x00, 0, 0, "gif", "GIF P", false, 1, {}},
      {"gif_24bit", 4, 0x80, 0, 0, "gif", "GIF P", false, 0, {}},
      {"gif_32bit", 4, 0x180, 0, 0, "gif", "GIF P", true, 0, {}},
  };
  const std::filesystem::path folder = OutputFolder();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same pen width goes to the layout below, since the margin, and with it the cropped
    // canvas size, depends on it.
    const int32_t pen = c.file_type == 1 ? 0 : -2;
    CByteBuffer bytes;
    CreateSignatureImage(*s->model, 300, c.width, c.height, c.file_type, pen, 0x800000, c.options, &bytes);
    ASSERT_FALSE(bytes.IsEmpty());
    const std::filesystem::path file = folder / (std::string("signature_") + c.name + "." + c.extension);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());

    const SignatureLayout layout = LayoutSignatureImage(*s->model, 300, c.width, c.height, pen, c.options);
    const std::string dpi = c.file_type == 4 ? "0 0" : "300 300";  // GIF has no resolution field
    const std::string expected = std::string(c.pillow) + " " + std::to_string(layout.nCanvasWidth) + " " +
                                 std::to_string(layout.nCanvasHeight) + " " + dpi + " " +
                                 (c.transparent ? "True" : "False");
    const std::string view = PillowView(file);
    // Only the prefix is compared here and the bits field after it separately; clamping with min
    // keeps substr from throwing when Python printed less, such as only an error.
    EXPECT_EQ(view.substr(0, std::min(view.size(), expected.size())), expected) << view;
    if (c.bits != 0) {
      // print ends its line with a newline, so the remainder must be exactly a space, the bits and
      // a newline; GIF cases with bits 0 skip this.
      EXPECT_EQ(view.substr(std::min(view.size(), expected.size())), " " + std::to_string(c.bits) + "\n");
    }
    if (c.file_type == 0) {
      // Each expected line is looked for as a substring anywhere in tiffinfo's output.
      const std::string info = RunCommand("tiffinfo '" + file.string() + "' 2>&1");
      for (const auto& line : c.tiffinfo) EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    }
    if (c.file_type == 3) {
      // identify -format adds no newline, so %Q, the JPEG quality identify reports, must read
      // exactly 75.
      EXPECT_EQ(RunCommand("identify -format '%Q' '" + file.string() + "' 2>&1"), "75");
    }
    // stderr is dropped so warnings cannot join the size string, and head caps what a failure
    // message prints at 64 bytes.
    EXPECT_EQ(RunCommand("identify -format '%wx%h' '" + file.string() + "' 2>/dev/null | head -c 64"),
              std::to_string(layout.nCanvasWidth) + "x" + std::to_string(layout.nCanvasHeight));
  }
}

}  // namespace
