// The largest display image a page can send in one message (27.8 MiB of base64, a BMP as large
// as the pad's decoder takes), handled with the session's address space allowed to grow by ten
// times the message: the image text is read where the request holds it, not copied.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "../core/address_space_budget.hpp"
#include "api_fixture.hpp"
#include "image_codec.h"
#include "utilities/base64.hpp"
#include "utilities/utf.hpp"

namespace apimode_test {
namespace {

using ApiModeMessageCost = ApiModeFixture;

std::string largest_bmp_in_base64() {
  imaging::image picture;
  picture.width = picture.height = 2700;
  picture.format = imaging::pixel_format::rgb24;
  picture.pixels.resize(static_cast<std::size_t>(picture.stride()) * 2700);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<uint8_t>(i % 251);
  return utilities::to_utf8(utilities::encode_base64(imaging::encode_bmp(picture)));
}

TEST_F(ApiModeMessageCost, TheLargestDisplayImageStaysWithinTenTimesItsSize) {
  if (!vtpad_test::address_space_can_be_limited) GTEST_SKIP() << "the sanitizers' runtimes need unlimited address space";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto show_image = [this] {
    open_api_pad();
    vt::dataframe frame;
    {
      const std::string message =
          request("TOKEN_CMD_API_DISPLAY_SET_IMAGE", param("X_POS", "0") + param("Y_POS", "0") +
                                                          param("BITMAP", largest_bmp_in_base64()));
      frame.payload.assign(message.begin(), message.end());
    }
    host.server.clear();
    vtpad_test::limit_address_space_growth(10 * frame.payload.size());
    host.session->from_client(frame);
    const std::vector<std::string> drawn = sim::logged("VTDisplaySetImage");
    const bool shown = host.server.count() == 1 && code(host.server.last()) == 0 &&
                       drawn == std::vector<std::string>{"VTDisplaySetImage(0, 0, bitmap) = 0"};
    if (!shown)
      std::fprintf(stderr, "%zu replies, %zu bytes of base64, drawn: %s\n", host.server.count(), frame.payload.size(),
                   drawn.empty() ? "nothing" : drawn.front().c_str());
    std::_Exit(shown ? 0 : 1);
  };
  EXPECT_EXIT(show_image(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace apimode_test
