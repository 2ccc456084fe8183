// Files made by hand to show one fault of a decoder.
#pragma once

#include <cstdint>
#include <vector>

namespace imaging_test {

// A BMP header claiming 60000 x 60000 pixels, followed by no data: refused before anything is allocated.
inline std::vector<uint8_t> bmp_beyond_the_most_pixels() {
  std::vector<uint8_t> bmp(54, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[10] = 54;
  bmp[14] = 40;
  for (int at : {18, 22}) {
    bmp[at] = 0x60;
    bmp[at + 1] = 0xEA;
  }
  bmp[26] = 1;
  bmp[28] = 24;
  return bmp;
}

}  // namespace imaging_test
