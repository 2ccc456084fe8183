// The main road of a page through a session on the simulated pad: search, open, a signature
// with its points and buttons, the signature data, image and certificate, and close.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "data/signature_data.h"
#include "image_codec.h"
#include "pad_fixture.hpp"
#include "protocol/tokens.hpp"
#include "utilities/base64.hpp"

namespace {

using namespace pads_test;
using namespace vt::tokens;

class SessionSigning : public ::testing::Test {
 protected:
  void TearDown() override { host.session.reset(); }

  // Shadows pads_test::ask, so the tests pass only the JSON and the fixture's host is supplied.
  tptree ask(const std::string& json) { return pads_test::ask(host, json); }

  void set_version(const std::string& version) {
    ask(request("TOKEN_CMD_SET_INTERFACE_VERSION", ",\"TOKEN_PARAM_VERSION\":\"" + version + "\""));
  }
  // Opens pad index 0 unless another index is given, and returns the whole answer.
  tptree open(const std::string& index = "0") {
    return ask(request("TOKEN_CMD_OPEN_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"" + index + "\""));
  }

  pad_host host;
};

// Stands in for pads_test::text with narrow keys.
std::wstring at(const tptree& tree, const std::wstring& path) { return tree.get<std::wstring>(path); }

TEST_F(SessionSigning, WholeRoadAtEachInterfaceVersion) {
  for (const std::string version : {"3.1.0.0", "1.0.0.0"}) {
    SCOPED_TRACE(version);
    const bool newest = version == "3.1.0.0";
    // The driver is reset to one pad with a serial number and firmware before the host is renewed
    // for this version.
    sim::reset_one_pad(11, 640, 480, ",\"capabilities\":64,\"serial\":\"SN-1\",\"firmware\":\"2.4\"");
    host.renew();
    set_version(version);

    tptree found = ask(request("TOKEN_CMD_SEARCH_FOR_PADS", ",\"TOKEN_PARAM_PAD_SUBSET\":\"HID\""));
    EXPECT_EQ(code(found), 0);
    // This is the first entry of the connected pads, the only pad the driver has.
    const tptree& first = found.get_child(TOKEN_PARAM_CONNECTED_PADS).begin()->second;
    std::vector<std::wstring> keys;
    for (const auto& [key, value] : first) keys.push_back(key);
    std::vector<std::wstring> expected = {TOKEN_PARAM_PAD_INDEX,        TOKEN_PARAM_PAD_IP_ADDRESS,
                                          TOKEN_PARAM_PAD_CONNECTION_TYPE, TOKEN_PARAM_PAD_SERIAL_NUMBER,
                                          TOKEN_PARAM_PAD_TYPE,         TOKEN_PARAM_PAD_FIRMWARE_VERSION,
                                          TOKEN_PARAM_PAD_COM_PORT};
    if (newest) expected.push_back(TOKEN_PARAM_PAD_CAPABILITIES);
    // The keys are compared as a sequence, so their order counts too. The capabilities key appears
    // only at 3.1.0.0.
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(at(first, TOKEN_PARAM_PAD_SERIAL_NUMBER), L"SN-1");
    EXPECT_EQ(at(first, TOKEN_PARAM_PAD_TYPE), L"11");

    tptree opened = open();
    EXPECT_EQ(code(opened), 0);
    EXPECT_EQ(at(opened, TOKEN_PARAM_PAD_DISPLAY_WIDTH), L"640");
    EXPECT_EQ(at(opened, TOKEN_PARAM_PAD_SAMPLING_RATE), L"250");
    EXPECT_EQ(opened.count(TOKEN_PARAM_PAD_X_RESOLUTION), newest ? 1u : 0u);
    // The dialog height is sent only at 3.1.0.0.
    EXPECT_EQ(opened.count(TOKEN_PARAM_PAD_DIALOG_HEIGHT), newest ? 1u : 0u);
    if (newest) {
      EXPECT_EQ(at(opened, TOKEN_PARAM_PAD_DIALOG_HEIGHT), L"424");
    }

    EXPECT_EQ(code(ask(request("TOKEN_CMD_SIGNATURE_START", ",\"TOKEN_PARAM_FIELD_NAME\":\"Signature\"")) ), 0);

    host.server.clear();
    const vtpadsim_pen_point pen[] = {{100, 200, 500, 0}, {150, 230, 600, 5}, {200, 260, 700, 10}, {250, 250, 0, 15}};
    ASSERT_EQ(vtpadsim_inject_pen(pen, 4), 0);
    ASSERT_EQ(vtpadsim_wait_events(5000), 0);
    ASSERT_EQ(host.server.count(), 4u);
    const int factor = newest ? 3 : 1;
    for (std::size_t i = 0; i < 4; ++i) {
      const tptree event = host.server.message(i);
      EXPECT_EQ(at(event, TOKEN_CMD), TOKEN_CMD_SIGNATURE_POINT);
      const tptree& point = event.get_child(TOKEN_PARAM_POINT);
      EXPECT_NEAR(std::stod(point.get<std::wstring>(L"x")), pen[i].x * factor, 2.0 * factor);
      EXPECT_NEAR(std::stod(point.get<std::wstring>(L"y")), pen[i].y * factor, 2.0 * factor);
      // "p" is "1" for a point with pressure and "0" for the lifting point, whose pressure is 0.
      EXPECT_EQ(at(point, L"p"), pen[i].pressure > 0 ? L"1" : L"0");
    }

    host.server.clear();
    // 533 and 28 are the centre of the right-hand hot spot on a 640-wide pad.
    ASSERT_EQ(vtpadsim_press(509 + 24, 4 + 24), 0);  // the OK button
    ASSERT_EQ(vtpadsim_wait_events(5000), 0);
    ASSERT_EQ(host.server.count(), 1u);
    EXPECT_EQ(at(host.server.last(), TOKEN_CMD), TOKEN_CMD_SIGNATURE_CONFIRM);
    // The confirm event has exactly two top-level entries.
    EXPECT_EQ(host.server.last().size(), 2u);

    EXPECT_EQ(code(ask(request("TOKEN_CMD_SIGNATURE_CONFIRM"))), 0);

    tptree sign_data = ask(request("TOKEN_CMD_SIGNATURE_SIGN_DATA"));
    EXPECT_EQ(code(sign_data), 0);
    const auto bytes = utilities::decode_base64(at(sign_data, TOKEN_PARAM_SIGNATURE_SIGN_DATA));
    CByteBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(static_cast<DWORD>(bytes.size())));
    buffer.CopyIn(bytes.data(), static_cast<DWORD>(bytes.size()));
    CSignatureData imported;
    // The decoded bytes go into a CByteBuffer of their exact size. CSignatureData imports its
    // points from that buffer.
    imported.ImportSignData(&buffer);
    const auto points = imported.Points();
    ASSERT_GE(points.size(), 3u);
    // The drawn stroke goes right and down: so do the imported points.
    EXPECT_LT(points[0].x, points[1].x);
    EXPECT_LT(points[1].x, points[2].x);
    EXPECT_LT(points[0].y, points[2].y);

    // File types 0 to 4 must each give a file that decode_image can read.
    for (int type = 0; type <= 4; ++type) {
      tptree image = ask(request("TOKEN_CMD_SIGNATURE_IMAGE", ",\"TOKEN_PARAM_FILE_TYPE\":\"" + std::to_string(type) + "\""));
      EXPECT_EQ(code(image), 0) << type;
      const auto file = utilities::decode_base64(at(image, TOKEN_PARAM_FILE));
      EXPECT_TRUE(imaging::decode_image(file).has_value()) << "file type " << type;
    }

    tptree cert = ask(request("TOKEN_CMD_SIGNING_CERT"));
    if (newest) {
      EXPECT_EQ(code(cert), 0);
      const auto der = utilities::decode_base64(at(cert, TOKEN_PARAM_SIGNING_CERT));
      const unsigned char* p = der.data();
      // d2i_X509 parses the DER bytes and returns nullptr if they are not a certificate.
      X509* x509 = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
      EXPECT_NE(x509, nullptr);
      X509_free(x509);
    } else {
      EXPECT_EQ(code(cert), -25);
    }

    EXPECT_EQ(code(ask(request("TOKEN_CMD_CLOSE_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"0\""))), 0);
    // After the close, the session has no current pad.
    EXPECT_EQ(host.session->current_pad(), nullptr);
    host.server.clear();
    // The driver's return values are not checked here. The test only asks whether any message
    // reaches the page after the close, and none may.
    vtpadsim_inject_pen(pen, 2);
    vtpadsim_press(533, 28);
    vtpadsim_wait_events(5000);
    EXPECT_EQ(host.server.count(), 0u);
  }
}

}  // namespace
