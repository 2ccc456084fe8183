// The largest display image a page can send in one message (27.8 MiB of base64, a BMP as large
// as the pad's decoder takes), handled with the session's address space allowed to grow by ten
// times the message, and by what the image needs: the image text is read where the request holds
// it, not copied, and the file is decoded into the bitmap once.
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

constexpr int32_t largest_side = 2700;

std::string largest_bmp_in_base64() {
  imaging::image picture;
  picture.width = picture.height = largest_side;
  picture.format = imaging::pixel_format::rgb24;
  picture.pixels.resize(static_cast<std::size_t>(picture.stride()) * largest_side);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<uint8_t>(i % 251);
  return utilities::to_utf8(utilities::encode_base64(imaging::encode_bmp(picture)));
}

class ApiModeMessageCost : public ApiModeFixture {
 protected:
  // In the child of a death test: shows the largest image with the session's address space
  // allowed to grow by what `budget` gives for the message and its base64 text; exits with 0
  // when the image reached the driver.
  template <class Budget>
  [[noreturn]] void show_largest_image_within(Budget budget) {
    open_api_pad();
    vt::dataframe frame;
    std::size_t text_size = 0;
    {
      const std::string text = largest_bmp_in_base64();
      text_size = text.size();
      const std::string message = request("TOKEN_CMD_API_DISPLAY_SET_IMAGE",
                                          param("X_POS", "0") + param("Y_POS", "0") + param("BITMAP", text));
      frame.payload.assign(message.begin(), message.end());
    }
    host.server.clear();
    vtpad_test::limit_address_space_growth(budget(frame.payload.size(), text_size));
    host.session->from_client(frame);
    const std::vector<std::string> drawn = sim::logged("VTDisplaySetImage");
    const bool shown = host.server.count() == 1 && code(host.server.last()) == 0 &&
                       drawn == std::vector<std::string>{"VTDisplaySetImage(0, 0, bitmap) = 0"};
    if (!shown)
      std::fprintf(stderr, "%zu replies, %zu bytes of base64, drawn: %s\n", host.server.count(), frame.payload.size(),
                   drawn.empty() ? "nothing" : drawn.front().c_str());
    std::_Exit(shown ? 0 : 1);
  }
};

TEST_F(ApiModeMessageCost, TheLargestDisplayImageStaysWithinTenTimesItsSize) {
  if (!vtpad_test::address_space_can_be_limited) GTEST_SKIP() << "the sanitizers' runtimes need unlimited address space";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(show_largest_image_within([](std::size_t message, std::size_t) { return 10 * message; }),
              ::testing::ExitedWithCode(0), "");
}

// What the image needs and no more: its text as the request's tree holds it (a wide character
// each), the file's bytes, and the bitmap's pixels once, with 16 MiB to spare. A second image,
// or a second copy of the bytes, does not fit.
TEST_F(ApiModeMessageCost, TheLargestDisplayImageCostsItsTextItsBytesAndOneImage) {
  if (!vtpad_test::address_space_can_be_limited) GTEST_SKIP() << "the sanitizers' runtimes need unlimited address space";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto needed = [](std::size_t, std::size_t text) {
    const std::size_t pixels = std::size_t{largest_side} * largest_side;
    return sizeof(wchar_t) * text + text / 4 * 3 + 4 * pixels + (std::size_t{16} << 20);
  };
  EXPECT_EXIT(show_largest_image_within(needed), ::testing::ExitedWithCode(0), "");
}

// A signature image of 2048 x 2048 in 32 bits: a BMP of 16 MiB, 21.3 MiB of base64 in the reply.
// Its reply holds the file and its text once each, beside the render: a tree and a wide text of
// the base64 took five times the text more.
TEST_F(ApiModeMessageCost, ASignatureImageInAReplyCostsItsFileAndItsTextOnce) {
  if (!vtpad_test::address_space_can_be_limited) GTEST_SKIP() << "the sanitizers' runtimes need unlimited address space";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr std::size_t side = 2048;
  constexpr std::size_t file = 4 * side * side, text = (file + 2) / 3 * 4;
  const auto save_within = [this](std::size_t budget) {
    open_api_pad();
    ASSERT_EQ(code(ask("TOKEN_CMD_API_SIGNATURE_START")), 0);
    const vtpadsim_pen_point pen[] = {{100, 200, 500, 0}, {150, 230, 600, 5}, {200, 260, 700, 10}, {250, 250, 0, 15}};
    ASSERT_EQ(vtpadsim_inject_pen(pen, 4), 0);
    ASSERT_EQ(vtpadsim_wait_events(5000), 0);
    ASSERT_EQ(code(ask("TOKEN_CMD_API_SIGNATURE_STOP")), 0);
    const std::string message =
        request("TOKEN_CMD_API_SIGNATURE_SAVE_AS_STREAM_EX",
                param("RESOLUTION", "300") + param("WIDTH", std::to_string(side)) + param("HEIGHT", std::to_string(side)) +
                    param("FILE_TYPE", "2") + param("PEN_WIDTH", "1") + param("PEN_COLOR", "0") +
                    param("OPTIONS", std::to_string(0x181)));
    vt::dataframe frame;
    frame.payload.assign(message.begin(), message.end());
    host.server.clear();
    vtpad_test::limit_address_space_growth(budget);
    host.session->from_client(frame);
    const bool saved = host.server.count() == 1 && host.server.size(0) > text;
    if (!saved) std::fprintf(stderr, "%zu replies\n", host.server.count());
    std::_Exit(saved ? 0 : 1);
  };
  EXPECT_EXIT(save_within(file + 2 * text + (std::size_t{32} << 20)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace apimode_test
