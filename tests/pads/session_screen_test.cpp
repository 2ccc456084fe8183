// The signing screen through a session: button places, texts fitted into page-defined blocks,
// encryption set-up, the buttons' events and the capture commands, and a picture of each
// group's screen, checked by its pixels and kept for a person to look at.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "image.h"
#include "image_codec.h"
#include "pad_fixture.hpp"
#include "protocol/tokens.hpp"
#include "utilities/base64.hpp"

namespace {

using namespace pads_test;
using namespace vt::tokens;

class SigningScreen : public ::testing::Test {
 protected:
  // Ends the session in TearDown, before the fixture and the rest of host are destroyed, so each
  // test's session goes away at the end of that test.
  void TearDown() override { host.session.reset(); }
  // Opens the one pad of the simulated driver and starts a signature.
  int start(const std::string& params = "", const std::string& version = "3.1.0.0") {
    // The order matters: the interface version is set first, then the HID pads are searched, then
    // pad 0 is opened. The signature start only works on the opened pad.
    ask(host, request("TOKEN_CMD_SET_INTERFACE_VERSION", ",\"TOKEN_PARAM_VERSION\":\"" + version + "\""));
    ask(host, request("TOKEN_CMD_SEARCH_FOR_PADS", ",\"TOKEN_PARAM_PAD_SUBSET\":\"HID\""));
    // This is EXPECT and not ASSERT, so a failed open still goes on to the signature start. The
    // start's own answer then shows the failure.
    EXPECT_EQ(code(ask(host, request("TOKEN_CMD_OPEN_PAD", ",\"TOKEN_PARAM_PAD_INDEX\":\"0\""))), 0);
    // Clears the driver's call log here, so the tests' sim::logged and sim::calls see only the
    // calls made by the signature start and by what follows it.
    sim::clear_log();
    // Returns the answer code of the signature start. The tests expect 0 on success and negative
    // codes such as -3 or -25 for a refused start.
    return code(ask(host, request("TOKEN_CMD_SIGNATURE_START", params)));
  }
  pad_host host;
};

// Splits one logged call "Name(args) = result" into its arguments. It takes the text between the
// first '(' and the last ')' and cuts it at every ", ". For example, "VTSensorSetSignRect(0, 56,
// 0, 0) = 0" gives {"0", "56", "0", "0"}. An argument that contains ", " itself is cut too.
std::vector<std::string> split_args(const std::string& entry) {
  const auto open = entry.find('('), close = entry.rfind(')');
  std::vector<std::string> args;
  std::string rest = entry.substr(open + 1, close - open - 1);
  // Each pass takes the text before the next ", " as one argument, then erases it together with
  // the two separator characters.
  for (std::size_t at; (at = rest.find(", ")) != std::string::npos; rest.erase(0, at + 2)) args.push_back(rest.substr(0, at));
  // Adds the last argument. For a call with empty parentheses, such as "VTSignatureRetry()", this
  // is the only entry and it is an empty string.
  args.push_back(rest);
  return args;
}

TEST_F(SigningScreen, ButtonsInTheThirdsOfTheTitleBar) {
  // Each case gives a pad type and display size, the three hot spots it expects in order, and the
  // whole sign-rect call. The buttons' centres are the truncated middles of the display's thirds.
  // For 640 wide with 48-pixel buttons the centres are 82+24=106 (640/6≈106.7), 296+24=320 and
  // 509+24=533 (533.3). For 320 wide they are 35+18=53, 142+18=160 and 248+18=266. The sign rect
  // starts below the buttons: 4+48+4=56 and 2+36+2=40.
  const struct {
    int type, width, height;
    std::vector<std::string> hot_spots;
    std::string sign_rect;
  } cases[] = {
      {11, 640, 480, {"(82, 4, 48, 48)", "(296, 4, 48, 48)", "(509, 4, 48, 48)"}, "VTSensorSetSignRect(0, 56, 0, 0) = 0"},
      {1, 320, 160, {"(35, 2, 36, 36)", "(142, 2, 36, 36)", "(248, 2, 36, 36)"}, "VTSensorSetSignRect(0, 40, 0, 0) = 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Each case starts from host.renew() and a driver reset to a single pad of the case's type and
    // size.
    host.renew();
    sim::reset_one_pad(c.type, c.width, c.height);
    EXPECT_EQ(start(), 0);
    const auto added = sim::logged("VTSensorAddHotSpot");
    ASSERT_EQ(added.size(), 3u);
    // A find result of 0 means the logged call starts with the expected name and first four
    // arguments. Anything after them in the entry, including the result, is not compared.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(added[i].find("VTSensorAddHotSpot" + c.hot_spots[i]), 0u) << added[i];
    // Exactly one sign-rect call must be logged, and its whole text is compared, result included.
    EXPECT_EQ(sim::logged("VTSensorSetSignRect"), std::vector<std::string>{c.sign_rect});
  }
}

TEST_F(SigningScreen, PageBlocksShareTheirFontSizeAndKeepToTheArea) {
  sim::reset_one_pad(11, 640, 480);
  // There are four blocks. "wide" asks for 150 pixels. "gone" has a negative width and must not
  // reach the driver at all. The last two share font size id 1, with heights 40 and 9.
  const std::string layout =
      ",\"TOKEN_PARAM_TEXT_LAYOUT\":{\"TOKEN_PARAM_TEXT_BLOCKS\":["
      "{\"TOKEN_PARAM_TEXT\":\"wide\",\"TOKEN_PARAM_WIDTH\":\"150\",\"TOKEN_PARAM_HEIGHT\":\"20\"},"
      "{\"TOKEN_PARAM_TEXT\":\"gone\",\"TOKEN_PARAM_WIDTH\":\"-10\",\"TOKEN_PARAM_HEIGHT\":\"20\"},"
      "{\"TOKEN_PARAM_TEXT\":\"Contract 2026\",\"TOKEN_PARAM_WIDTH\":\"100\",\"TOKEN_PARAM_HEIGHT\":\"40\","
      "\"TOKEN_PARAM_FONT_SIZE_ID\":\"1\"},"
      "{\"TOKEN_PARAM_TEXT\":\"Small print\",\"TOKEN_PARAM_WIDTH\":\"50\",\"TOKEN_PARAM_HEIGHT\":\"9\","
      "\"TOKEN_PARAM_FONT_SIZE_ID\":\"1\"}]}";
  EXPECT_EQ(start(layout), 0);

  // The drawing calls: rectangles with their real height, each after its font.
  const auto log = vtpadsim::call_log();
  // The key is the text as logged, with its quotes. A later drawing of the same text overwrites an
  // earlier one.
  std::map<std::string, std::pair<std::vector<std::string>, int>> drawn;  // text -> rect args, font size
  // Holds the size of the most recent VTDisplaySetFont call. Each text rectangle is paired with
  // this size.
  int font = 0;
  for (const auto& entry : log) {
    // The second argument of VTDisplaySetFont is the size, as in the call
    // VTDisplaySetFont(u"Arial", font_size, 0) further below.
    if (entry.rfind("VTDisplaySetFont(", 0) == 0) font = std::stoi(split_args(entry)[1]);
    if (entry.rfind("VTDisplaySetTextInRect(", 0) == 0) {
      const auto args = split_args(entry);
      // Entries whose fourth argument is "1" are left out, so only rectangles with their real
      // height count. The sixth argument is the text.
      if (args[3] != "1") drawn[args[5]] = {args, font};
    }
  }
  ASSERT_EQ(drawn.count("\"Contract 2026\""), 1u);
  ASSERT_EQ(drawn.count("\"Small print\""), 1u);
  const int big = drawn["\"Contract 2026\""].second;
  const int small = drawn["\"Small print\""].second;
  EXPECT_EQ(big, small);  // one size for the blocks of one size id
  EXPECT_LT(small, 40);   // the small block's fit decided it
  // Held to the full width of the area (640 - 2 * 52) and placed at its left.
  ASSERT_EQ(drawn.count("\"wide\""), 1u);
  EXPECT_EQ(drawn["\"wide\""].first[0], "52");
  EXPECT_EQ(drawn["\"wide\""].first[2], "536");
  // "gone" must be missing not only from the rectangles but from every logged call. The loop below
  // checks each entry.
  EXPECT_EQ(drawn.count("\"gone\""), 0u);
  for (const auto& entry : log) EXPECT_EQ(entry.find("\"gone\""), std::string::npos) << entry;
}

TEST_F(SigningScreen, MaxFontSizeThatIsNoNumberIsAnswered3) {
  sim::reset_one_pad(11, 640, 480);
  const std::string layout =
      ",\"TOKEN_PARAM_TEXT_LAYOUT\":{\"TOKEN_PARAM_TEXT_BLOCKS\":[{\"TOKEN_PARAM_TEXT\":\"x\","
      "\"TOKEN_PARAM_WIDTH\":\"50\",\"TOKEN_PARAM_HEIGHT\":\"50\",\"TOKEN_PARAM_MAX_FONT_SIZE\":\"big\"}]}";
  // A maximum font size that is not a number is refused with -3 as the start's answer.
  EXPECT_EQ(start(layout), -3);
  // The last message the page received is that answer, and its origin names the signature start
  // command.
  EXPECT_EQ(host.server.last().get<std::wstring>(TOKEN_CMD_ORIGIN), TOKEN_CMD_SIGNATURE_START);
  // The refusal comes before the driver is asked to start a signature.
  EXPECT_EQ(sim::calls("VTSignatureStart"), 0);
}

TEST_F(SigningScreen, PadTypeInNoGroupIsNotSupported) {
  // Type 99 belongs to no group. It is answered -25 even though the request itself is valid, and
  // no signature is started.
  sim::reset_one_pad(99, 640, 480);
  EXPECT_EQ(start(",\"TOKEN_PARAM_FIELD_NAME\":\"Name\""), -25);
  EXPECT_EQ(sim::calls("VTSignatureStart"), 0);
}

TEST_F(SigningScreen, ButtonsRaiseTheirEventsAndThePageAnswers) {
  sim::reset_one_pad(11, 640, 480);
  ASSERT_EQ(start(), 0);
  // The presses go to button centres at y 28 (4+24). x 320 is the middle button, which raises
  // retry. x 106 is the left button, which raises cancel.
  const struct {
    double x;
    const wchar_t* event;
    const char* answer;
    const char* driver_call;
  } buttons[] = {
      {296 + 24, TOKEN_CMD_SIGNATURE_RETRY, "TOKEN_CMD_SIGNATURE_RETRY", "VTSignatureRetry() = 0"},
      {82 + 24, TOKEN_CMD_SIGNATURE_CANCEL, "TOKEN_CMD_SIGNATURE_CANCEL", "VTSignatureCancel(0) = 0"},
  };
  for (const auto& b : buttons) {
    // The server log is cleared so that count and last() see only the event of this press.
    host.server.clear();
    ASSERT_EQ(vtpadsim_press(b.x, 28), 0);
    // The button event reaches the page asynchronously. The test waits up to 5000 for the driver's
    // events before counting messages.
    ASSERT_EQ(vtpadsim_wait_events(5000), 0);
    ASSERT_EQ(host.server.count(), 1u);
    EXPECT_EQ(host.server.last().get<std::wstring>(TOKEN_CMD), b.event);
    // The call log is cleared after the press, so the check below sees only the driver calls made
    // by the page's answer.
    sim::clear_log();
    EXPECT_EQ(code(ask(host, request(b.answer))), 0);
    // The function name is the part of driver_call before '(', for example "VTSignatureRetry".
    // That function must have been called exactly once, with exactly that logged text.
    EXPECT_EQ(sim::logged(std::string(b.driver_call).substr(0, std::string(b.driver_call).find('('))),
              std::vector<std::string>{b.driver_call});
  }
}

// A self-signed certificate such as a page hands over for encrypting the signature data.
std::string page_certificate_base64() {
  // The certificate has a fresh 2048-bit RSA key. The same key is put in the certificate and signs
  // it, which makes it self-signed.
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = X509_new();
  // Version field 2 is X.509 v3.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  // The certificate is valid from now for 3600 seconds.
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("page"), -1, -1, 0);
  // The issuer is set to the subject's own name, CN "page", as a self-signed certificate needs.
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  unsigned char* der = nullptr;
  // Because der starts as nullptr, i2d_X509 allocates the DER buffer and returns its length. The
  // bytes are copied out below before OPENSSL_free releases it.
  const int length = i2d_X509(cert, &der);
  const std::vector<uint8_t> bytes(der, der + length);
  OPENSSL_free(der);
  X509_free(cert);
  EVP_PKEY_free(key);
  return utilities::to_utf8(utilities::encode_base64(bytes));
}

std::string hash_base64(std::size_t length) {
  // Every byte is 0x5A. Only the length matters to the cases that use this hash.
  return utilities::to_utf8(utilities::encode_base64(std::vector<uint8_t>(length, 0x5A)));
}

TEST_F(SigningScreen, EncryptionWithThePagesCertificateAndDocumentHash) {
  const std::string cert = page_certificate_base64();
  // Builds the start parameters: encryption on, the page's certificate, and a document hash of the
  // given byte length.
  const auto params = [&](std::size_t hash_length) {
    return ",\"TOKEN_PARAM_PAD_ENCRYPTION\":\"true\",\"TOKEN_PARAM_ENCRYPTION_CERT\":\"" + cert +
           "\",\"TOKEN_PARAM_DOCHASH\":\"" + hash_base64(hash_length) + "\"";
  };
  // A 20-byte or 32-byte hash is accepted, and the one VTRSASetHash call ends with the given tail,
  // which carries the hash length. A 16-byte hash is refused with -3.
  const struct {
    std::size_t hash_length;
    int code;
    const char* set_hash;
  } cases[] = {{20, 0, ", 0, 0, 20) = 0"}, {32, 0, ", 1, 0, 32) = 0"}, {16, -3, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hash_length);
    host.renew();
    // Each case gets a fresh host and driver, with the same extra capabilities value in the pad's
    // JSON.
    sim::reset_one_pad(11, 640, 480, ",\"capabilities\":64");
    EXPECT_EQ(start(params(c.hash_length)), c.code);
    if (c.set_hash) {
      const auto set = sim::logged("VTRSASetHash");
      ASSERT_EQ(set.size(), 1u);
      // Only the tail of the logged call is compared, so the arguments before it do not matter.
      EXPECT_NE(set[0].find(c.set_hash), std::string::npos) << set[0];
    } else {
      EXPECT_EQ(sim::calls("VTDisplaySetImage"), 0);  // nothing drawn
      EXPECT_EQ(sim::calls("VTSignatureStart"), 0);
    }
  }

  // The encrypted signature data comes with the certificate's id.
  host.renew();
  sim::reset_one_pad(11, 640, 480, ",\"capabilities\":64");
  ASSERT_EQ(start(params(32)), 0);
  // Three pen points. The last one has pressure 0.
  const vtpadsim_pen_point pen[] = {{100, 200, 500, 0}, {180, 240, 500, 8}, {260, 220, 0, 16}};
  ASSERT_EQ(vtpadsim_inject_pen(pen, 3), 0);
  ASSERT_EQ(vtpadsim_wait_events(5000), 0);
  // The capture is confirmed before the signature data is requested.
  ASSERT_EQ(code(ask(host, request("TOKEN_CMD_SIGNATURE_CONFIRM"))), 0);
  const tptree data = ask(host, request("TOKEN_CMD_SIGNATURE_SIGN_DATA"));
  EXPECT_EQ(code(data), 0);
  EXPECT_FALSE(data.get<std::wstring>(TOKEN_PARAM_SIGNATURE_SIGN_DATA).empty());
  // Encrypted signature data must come with a non-empty certificate id.
  EXPECT_FALSE(data.get<std::wstring>(TOKEN_PARAM_CERT_ID).empty());
}

TEST_F(SigningScreen, EncryptionNeedsInterface130AndThePadsCapability) {
  // "TRUE" is written in upper case here. The refusals below come from the interface version and
  // from the pad's capabilities, not from the spelling.
  const std::string encrypt = ",\"TOKEN_PARAM_PAD_ENCRYPTION\":\"TRUE\"";
  sim::reset_one_pad(11, 640, 480, ",\"capabilities\":64");
  EXPECT_EQ(start(encrypt, "1.2.0.0"), -25);
  host.renew();
  sim::reset_one_pad(11, 640, 480, ",\"capabilities\":0");
  // At the default version, a pad with capabilities 0 also refuses encryption with -25, and
  // nothing is drawn on its display.
  EXPECT_EQ(start(encrypt), -25);
  EXPECT_EQ(sim::calls("VTDisplaySetImage"), 0);
}

TEST_F(SigningScreen, EmptyCertificateIdIsAnswered21WithTheSignatureData) {
  sim::reset_one_pad(11, 640, 480, ",\"capabilities\":64");
  // The certificate is given without a document hash, and the start succeeds.
  ASSERT_EQ(start(",\"TOKEN_PARAM_PAD_ENCRYPTION\":\"TRUE\",\"TOKEN_PARAM_ENCRYPTION_CERT\":\"" +
                  page_certificate_base64() + "\""),
            0);
  const vtpadsim_pen_point pen[] = {{100, 200, 500, 0}, {180, 240, 500, 8}, {260, 220, 0, 16}};
  ASSERT_EQ(vtpadsim_inject_pen(pen, 3), 0);
  ASSERT_EQ(vtpadsim_wait_events(5000), 0);
  ASSERT_EQ(code(ask(host, request("TOKEN_CMD_SIGNATURE_CONFIRM"))), 0);
  // Only the next call of VTRSAGetEncryptionCertId is forced to return 0.
  sim::force("VTRSAGetEncryptionCertId", 0, 1);  // succeeds without naming a length
  const tptree answer = ask(host, request("TOKEN_CMD_SIGNATURE_SIGN_DATA"));
  // The answer is -21, yet it still carries the signature data. Only the certificate id is
  // missing.
  EXPECT_EQ(code(answer), -21);
  EXPECT_EQ(answer.count(TOKEN_PARAM_SIGNATURE_SIGN_DATA), 1u);
  EXPECT_EQ(answer.count(TOKEN_PARAM_CERT_ID), 0u);
}

// The visible display, read back from the PNG file that the driver writes of it.
imaging::image dump_screen(const std::filesystem::path& file) {
  // The driver writes its display to this file as PNG. The file is then read back whole.
  EXPECT_EQ(vtpadsim_dump_png(-1, 0, file.c_str()), 0);
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  auto decoded = imaging::decode_image(bytes);
  // If the file does not decode, a failure is recorded and an empty image is returned. The
  // callers' width and height checks then stop the case.
  if (!decoded) {
    ADD_FAILURE() << "no picture in " << file;
    return {};
  }
  return *decoded;
}

// A half-open rectangle: contains() is true for left ≤ x < left+width and top ≤ y < top+height.
// The default box{} contains no point and has width 0.
struct box {
  int left, top, width, height;
  bool contains(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
};

// The smallest box around the pixels where two pictures differ inside `area`; empty when none do.
box changed_box(const imaging::image& a, const imaging::image& b, const box& area) {
  // left and top start past the far edges of the area, and right and bottom start before its near
  // edges. Any differing pixel pulls them inward. For example, if only (5, 7) differs, the result
  // is box{5, 7, 1, 1}.
  int left = area.left + area.width, top = area.top + area.height, right = area.left - 1, bottom = area.top - 1;
  for (int y = area.top; y < area.top + area.height; ++y)
    for (int x = area.left; x < area.left + area.width; ++x)
      if (a.argb_at(x, y) != b.argb_at(x, y)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  // When no pixel differed, right is still below left and the result is the empty box{}.
  return right < left ? box{} : box{left, top, right - left + 1, bottom - top + 1};
}

int pixels_not_white(const imaging::image& picture, const box& area) {
  int count = 0;
  for (int y = area.top; y < area.top + area.height; ++y)
    for (int x = area.left; x < area.left + area.width; ++x) count += (picture.argb_at(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
  return count;
}

// How high the ink of one line of text is when nothing clips it.
int free_ink_height(const std::u16string& text, int font_size, int display_width, int display_height) {
  // This draws straight onto the driver's display and erases what was there. It must only run
  // after the screen has been dumped.
  EXPECT_EQ(VTDisplaySetTarget(0), 0);
  EXPECT_EQ(VTDisplayErase(), 0);
  EXPECT_EQ(VTDisplaySetFont(u"Arial", font_size, 0), 0);
  EXPECT_EQ(VTDisplaySetText(0, 0, 0, text.c_str()), 0);
  int top = display_height, bottom = -1;
  // Only rows 0 to 3 × font_size are scanned, across the whole width, for pixels that are not
  // white.
  for (int y = 0; y < 3 * font_size; ++y)
    for (int x = 0; x < display_width; ++x)
      if (vtpadsim_pixel(-1, 0, x, y) != 0xFFFFFF) top = std::min(top, y), bottom = std::max(bottom, y);
  // If no pixel was drawn, bottom stays -1 and top stays display_height, so the result is negative
  // and cannot match a real ink height.
  return bottom - top + 1;
}

TEST_F(SigningScreen, PictureOfEachGroupsScreen) {
  // The pictures go to the VTPAD_TEST_OUTPUT folder if that variable is set, otherwise to the temp
  // folder. They stay there after the test.
  const char* out = std::getenv("VTPAD_TEST_OUTPUT");
  const std::filesystem::path dir = out ? out : std::filesystem::temp_directory_path().string();
  const std::string field_name = "Signature of the customer", custom_text = "I agree to the terms";
  // The default layout's blocks; A and E have blocks lower than their font, which clip the text.
  const struct {
    char group;
    int type, width, height, font_size;
    box field, custom;
  } pads[] = {{'A', 1, 320, 160, 20, {15, 43, 285, 18}, {15, 110, 265, 18}},
              {'B', 11, 640, 480, 40, {40, 86, 570, 40}, {40, 350, 520, 40}},
              {'C', 15, 800, 480, 40, {40, 86, 720, 40}, {40, 350, 670, 40}},
              {'D', 21, 1280, 800, 40, {40, 86, 1200, 50}, {40, 640, 670, 50}},
              {'E', 31, 768, 1366, 40, {20, 120, 730, 30}, {20, 1316, 730, 30}}};
  for (const auto& p : pads) {
    SCOPED_TRACE(p.group);
    // The same file is written twice per group. The second dump, the screen with the texts, is the
    // picture that stays.
    const auto file = dir / (std::string("pads_signing_screen_group_") + p.group + ".png");
    host.renew();
    sim::reset_one_pad(p.type, p.width, p.height);
    ASSERT_EQ(start(), 0);
    // The background is the screen of a start without a field name or custom text.
    const imaging::image background = dump_screen(file);
    // A fresh host and driver, so the second start draws its screen from the beginning and not
    // over the first one.
    host.renew();
    sim::reset_one_pad(p.type, p.width, p.height);
    ASSERT_EQ(start(",\"TOKEN_PARAM_FIELD_NAME\":\"" + field_name + "\",\"TOKEN_PARAM_CUSTOM_TEXT\":\"" + custom_text +
                    "\""),
              0);
    const imaging::image screen = dump_screen(file);
    ASSERT_EQ(screen.width, p.width);
    ASSERT_EQ(screen.height, p.height);

    // The texts change nothing outside their blocks.
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if (!p.field.contains(x, y) && !p.custom.contains(x, y)) {
          // An ASSERT here stops the group at the first pixel outside both blocks that differs
          // from the background.
          ASSERT_EQ(screen.argb_at(x, y), background.argb_at(x, y)) << "text ink outside its block at " << x << ", " << y;
        }

    for (const auto& [block, text] : {std::pair{p.field, field_name}, std::pair{p.custom, custom_text}}) {
      SCOPED_TRACE(text);
      // The ink is where the two pictures differ within this block.
      const box ink = changed_box(screen, background, block);
      ASSERT_GT(ink.width, 0) << "the text is shown";
      // Nothing of the background (signature line, its mark, the pen) where the text is.
      const box around{std::max(block.left, ink.left - 2), std::max(block.top, ink.top - 2), 0, 0};
      const box clear{around.left, around.top,
                      std::min(block.left + block.width, ink.left + ink.width + 2) - around.left,
                      std::min(block.top + block.height, ink.top + ink.height + 2) - around.top};
      // The grown box must be pure white in the background picture.
      EXPECT_EQ(pixels_not_white(background, clear), 0) << "background ink under the text";
      // A block as high as its font shows the whole text, descenders included.
      if (block.height >= p.font_size) {
        // The u16string is built one char at a time, which carries these ASCII texts over
        // unchanged.
        EXPECT_EQ(ink.height, free_ink_height(std::u16string(text.begin(), text.end()), p.font_size, p.width, p.height));
      }
    }
  }
}

}  // namespace
