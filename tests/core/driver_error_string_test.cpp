// The driver's error strings as the replies use them, with a driver whose answers the
// test chooses: this program's own VTControlGetErrorString takes the place of the library's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "VTPadLib.h"
#include "session_fixture.hpp"
#include "utilities/error_description.hpp"

namespace {

int32_t reported_size = 0;       // what the size query reports
std::u16string driver_text;      // what the second call writes
int32_t largest_capacity = -1;   // the capacity the second call was given

}  // namespace

extern "C" int32_t VTControlGetErrorString(char16_t* buffer, int32_t* size_bytes, int32_t) {
  if (buffer == nullptr) {
    *size_bytes = reported_size;
    return 0;
  }
  largest_capacity = *size_bytes;
  const auto bytes = std::min<std::size_t>(static_cast<std::size_t>(*size_bytes), (driver_text.size() + 1) * 2);
  std::memcpy(buffer, driver_text.c_str(), bytes);
  return 0;
}

namespace {

using namespace vtpad_test;

TEST(CoreDriverErrorString, ASizeUnderTwoBytesStillSendsTheReply) {
  for (int32_t size : {0, 1}) {
    reported_size = size;
    session_host host;
    auto s = host.make();
    ASSERT_TRUE(deliver(*s, request("TOKEN_CMD_SIGNATURE_START")));
    ASSERT_EQ(host.server.count(), 1u) << size;
    EXPECT_EQ(host.server.last().get<tstring>(L"TOKEN_PARAM_RETURN_CODE"), L"-5");
    EXPECT_EQ(host.server.last().get<tstring>(L"TOKEN_PARAM_ERROR_DESCRIPTION"), L"");
  }
}

TEST(CoreDriverErrorString, TheTextEndsAtItsZeroAndTheBufferIsNeverOverrun) {
  driver_text = u"short";
  reported_size = 13;  // odd, and larger than the text needs
  tstring text;
  utilities::get_error_description(-7, text);
  EXPECT_EQ(text, L"short");
  EXPECT_EQ(largest_capacity, 12);
}

TEST(CoreDriverErrorString, NonAsciiTextsPassThrough) {
  driver_text = u"Ger\u00e4t getrennt";
  reported_size = static_cast<int32_t>((driver_text.size() + 1) * 2);
  tstring text;
  utilities::get_error_description(-3, text);
  EXPECT_EQ(text, L"Ger\u00e4t getrennt");
}

}  // namespace
