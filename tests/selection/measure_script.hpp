// Text measurement that a test decides: while a script is set, every measuring call of
// VTDisplaySetTextInRect (height 1, option 1) is answered by the script from the text and the
// font size set last, so that a font search can be steered size by size. Drawing calls, and
// every call while no script is set, go on to the driver.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace selection_test::measure {

using script = std::function<int32_t(const std::u16string& text, int32_t font_size)>;

struct measurement {
  std::u16string text;
  int32_t font_size;
  int32_t x;
  int32_t y;
  int32_t result;
};

void set(script answer);
void reset();
// The measuring calls answered by the script since it was set.
std::vector<measurement> measured();

}  // namespace selection_test::measure
