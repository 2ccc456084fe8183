// Searching for pads: the listing, its version-dependent keys, its stop on a failing pad and
// the choice of ports.
#include <filesystem>
#include <fstream>

#include "signing_fixture.hpp"
#include "test_folders.hpp"

namespace signing_test {
namespace {

using namespace vt::tokens;

// Keys in stored order, so the expected lists check order as well as presence.
std::vector<std::wstring> keys_of(const tptree& object) {
  std::vector<std::wstring> keys;
  for (const auto& [key, value] : object) keys.push_back(key);
  return keys;
}

// Copies each element of the connected-pads array. A missing array yields an empty list.
std::vector<tptree> listed(const tptree& response) {
  std::vector<tptree> pads;
  if (const auto array = response.get_child_optional(TOKEN_PARAM_CONNECTED_PADS))
    for (const auto& [key, pad] : *array) pads.push_back(pad);
  return pads;
}

TEST_F(Signing, SearchListsThePadsInIndexOrderWithCapabilitiesFrom130) {
  // Three pads: type 11 on the default port, type 1 on COM3 and type 15 at a network address.
  configure({pad_json(11, R"(,"serial":"SN-1","firmware":"2.4","capabilities":64)"), pad_json(1, R"(,"port":"COM3")"),
             pad_json(15, R"(,"port":"IP=10.0.0.7","capabilities":0)")});
  const std::vector<std::wstring> base_keys = {
      TOKEN_PARAM_PAD_INDEX,         TOKEN_PARAM_PAD_IP_ADDRESS, TOKEN_PARAM_PAD_CONNECTION_TYPE,
      TOKEN_PARAM_PAD_SERIAL_NUMBER, TOKEN_PARAM_PAD_TYPE,       TOKEN_PARAM_PAD_FIRMWARE_VERSION,
      TOKEN_PARAM_PAD_COM_PORT};
  for (const auto& [version, with_capabilities] :
       {std::pair{"3.1.0.0", true}, std::pair{"1.3.0.0", true}, std::pair{"1.1.0.0", false}}) {
    SCOPED_TRACE(version);
    use_version(version);
    vtpadsim_clear_call_log();
    const tptree response = ask("TOKEN_CMD_SEARCH_FOR_PADS");
    EXPECT_EQ(keys_of(response), (std::vector<std::wstring>{TOKEN_TYPE, TOKEN_CMD_ORIGIN, TOKEN_PARAM_CONNECTED_PADS,
                                                            TOKEN_PARAM_RETURN_CODE}));
    EXPECT_EQ(code(response), 0);
    const auto pads = listed(response);
    ASSERT_EQ(pads.size(), 3u);
    auto expected_keys = base_keys;
    if (with_capabilities) expected_keys.push_back(TOKEN_PARAM_PAD_CAPABILITIES);
    for (const tptree& pad : pads) EXPECT_EQ(keys_of(pad), expected_keys);

    EXPECT_EQ(text(pads[0], TOKEN_PARAM_PAD_SERIAL_NUMBER), L"SN-1");
    EXPECT_EQ(text(pads[0], TOKEN_PARAM_PAD_FIRMWARE_VERSION), L"2.4");
    EXPECT_EQ(text(pads[0], TOKEN_PARAM_PAD_CONNECTION_TYPE), L"0");
    EXPECT_EQ(text(pads[1], TOKEN_PARAM_PAD_INDEX), L"1");
    EXPECT_EQ(text(pads[1], TOKEN_PARAM_PAD_TYPE), L"1");
    EXPECT_EQ(text(pads[1], TOKEN_PARAM_PAD_COM_PORT), L"3");
    EXPECT_EQ(text(pads[1], TOKEN_PARAM_PAD_CONNECTION_TYPE), L"1");
    EXPECT_EQ(text(pads[2], TOKEN_PARAM_PAD_IP_ADDRESS), L"10.0.0.7");
    EXPECT_EQ(text(pads[2], TOKEN_PARAM_PAD_CONNECTION_TYPE), L"2");
    if (with_capabilities) {
      EXPECT_EQ(text(pads[0], TOKEN_PARAM_PAD_CAPABILITIES), L"64");
      EXPECT_EQ(text(pads[2], TOKEN_PARAM_PAD_CAPABILITIES), L"0");
    }
    // One VTDeviceGetCapabilities per pad when capabilities are listed, three in all.
    EXPECT_EQ(driver_calls("VTDeviceGetCapabilities").size(), with_capabilities ? 3u : 0u);
    EXPECT_EQ(session_->pad_infos().size(), 3u);
  }
}

TEST_F(Signing, SearchWithoutPadsAnswersZeroAndKeepsTheLastList) {
  ASSERT_EQ(search(), 0);
  ASSERT_EQ(session_->pad_infos().size(), 1u);

  // An empty search answers 0 with neither array nor error, and the previous search's list stays.
  configure({});
  const tptree response = ask("TOKEN_CMD_SEARCH_FOR_PADS");
  EXPECT_EQ(code(response), 0);
  EXPECT_FALSE(response.get_child_optional(TOKEN_PARAM_CONNECTED_PADS));
  EXPECT_FALSE(response.get_child_optional(TOKEN_PARAM_ERROR_DESCRIPTION));
  EXPECT_EQ(session_->pad_infos().size(), 1u);
}

TEST_F(Signing, SearchStopsAtTheFirstPadThatFails) {
  configure({pad_json(11), pad_json(11), pad_json(11), pad_json(11)});
  // The third VTDeviceGetComPort answers -7, so pads 0 and 1 are read fully and pad 2 stops the
  // search.
  overrides::fail_com_port_on_call(3, -7);
  const tptree response = ask("TOKEN_CMD_SEARCH_FOR_PADS");
  EXPECT_EQ(code(response), -7);
  EXPECT_FALSE(response.get_child_optional(TOKEN_PARAM_CONNECTED_PADS));
  EXPECT_NE(text(response, TOKEN_PARAM_ERROR_DESCRIPTION), L"<none>");
  // The pads before the failing one stay; nothing of the failing pad was asked beyond its port.
  ASSERT_EQ(session_->pad_infos().size(), 2u);
  EXPECT_EQ(session_->pad_infos()[1].index_, L"1");
  // Two address reads, one for each pad kept.
  EXPECT_EQ(driver_calls("VTDeviceGetIPAddress").size(), 2u);
}

TEST_F(Signing, SearchForAllTriesThePortOfTheLastOpenedPadFirst) {
  configure({pad_json(11), pad_json(1, R"(,"port":"COM3")"), pad_json(11, R"(,"port":"COM5")")});
  ASSERT_EQ(search(), 0);
  // Opening index 1 makes the session remember that pad's port, "3".
  ASSERT_EQ(open("1"), 0);
  EXPECT_EQ(session_->com_port(), L"3");
  ASSERT_EQ(close("1"), 0);

  vtpadsim_clear_call_log();
  // Subset "all" first tries only the remembered port, and the single pad found there is listed.
  tptree response = ask("TOKEN_CMD_SEARCH_FOR_PADS", R"(,"TOKEN_PARAM_PAD_SUBSET":"all")");
  EXPECT_EQ(code(response), 0);
  EXPECT_EQ(driver_args("VTDeviceSetComPort"), (std::vector<std::string>{R"("3")"}));
  auto pads = listed(response);
  ASSERT_EQ(pads.size(), 1u);
  EXPECT_EQ(text(pads[0], TOKEN_PARAM_PAD_COM_PORT), L"3");

  // Another subset than "all" is taken as the page sent it.
  vtpadsim_clear_call_log();
  EXPECT_EQ(search("HID"), 0);
  EXPECT_EQ(driver_args("VTDeviceSetComPort"), (std::vector<std::string>{R"("HID")"}));

  // Nothing on port 3 any more: the search goes on with the page's subset.
  configure({pad_json(11), pad_json(11, R"(,"port":"COM5")")});
  // "All" with a capital also counts. With nothing on port 3, VTDeviceSetComPort is called again
  // with the page's own text, which finds two pads.
  response = ask("TOKEN_CMD_SEARCH_FOR_PADS", R"(,"TOKEN_PARAM_PAD_SUBSET":"All")");
  EXPECT_EQ(code(response), 0);
  EXPECT_EQ(driver_args("VTDeviceSetComPort"), (std::vector<std::string>{R"("3")", R"("All")"}));
  pads = listed(response);
  EXPECT_EQ(pads.size(), 2u);
}

TEST_F(Signing, PortsOfPadConfigIniComeBeforeThePagesSubset) {
  const std::filesystem::path folder = test_support::fresh_folder("signing-ini");
  ASSERT_FALSE(folder.empty());
  std::filesystem::create_directories(folder / "Vantorel" / "VTPadServer");
  // The file under APPDATA enables USB and COM5. The session asks for "HID;COM5" and ignores the
  // page's "COM3", listing the two pads found.
  std::ofstream(folder / "Vantorel" / "VTPadServer" / "PadConfig.ini") << "[CurrentUser]\nUSB=yes\nSerialPorts=COM5\n";
  ::setenv("APPDATA", folder.c_str(), 1);

  configure({pad_json(11), pad_json(1, R"(,"port":"COM3")"), pad_json(11, R"(,"port":"COM5")")});
  const tptree response = ask("TOKEN_CMD_SEARCH_FOR_PADS", R"(,"TOKEN_PARAM_PAD_SUBSET":"COM3")");
  EXPECT_EQ(code(response), 0);
  EXPECT_EQ(driver_args("VTDeviceSetComPort"), (std::vector<std::string>{R"("HID;COM5")"}));
  EXPECT_EQ(listed(response).size(), 2u);
  std::filesystem::remove_all(folder);
}

TEST_F(Signing, SearchEndsWithTheCodeOfAFailingPortChoiceOrCount) {
  // A failing port choice ends the search with its code before any pad is counted.
  vtpadsim_force_result("VTDeviceSetComPort", -3, 1);
  tptree response = ask("TOKEN_CMD_SEARCH_FOR_PADS", R"(,"TOKEN_PARAM_PAD_SUBSET":"COM999")");
  EXPECT_EQ(code(response), -3);
  EXPECT_TRUE(driver_calls("VTDeviceGetCount").empty());

  // A failing count likewise ends the search with its code and no pad array.
  vtpadsim_force_result("VTDeviceGetCount", -10, 1);
  response = ask("TOKEN_CMD_SEARCH_FOR_PADS");
  EXPECT_EQ(code(response), -10);
  EXPECT_FALSE(response.get_child_optional(TOKEN_PARAM_CONNECTED_PADS));
}

}  // namespace
}  // namespace signing_test
