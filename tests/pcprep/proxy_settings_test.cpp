/*
 * Tests the pure list functions add_proxy_bypass and remove_proxy_bypass, then
 * write_proxy_settings_in_registry and remove_proxy_settings_from_registry against the
 * ProxyOverride value under the sandbox's Internet Settings key. The list rows pin down where the
 * host goes (just before <local>, or last when there is none), that an existing entry for it is
 * moved rather than duplicated, and that adding twice equals adding once. The registry tests check
 * that the value's type and other programs' entries survive a start and an end. They also check
 * that each failure returns its own code without touching the value or creating keys.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pcprep/proxy_override_list.hpp"
#include "pcprep/proxy_settings.hpp"
#include "sandbox.hpp"

namespace {

namespace vt = websocket::applications::vtpadserver;

// Entries match the host ignoring case and surrounding blanks, as the " PADS.corp " row and the
// host ending in a form feed show, while the host is written exactly as given. Empty entries stay
// in place, and an empty host leaves the list unchanged.
TEST(PcPrepProxyList, AddAndRemoveTheHostsEntry) {
  struct {
    const wchar_t* list;
    const wchar_t* host;
    const wchar_t* added;
    const wchar_t* removed;
  } cases[] = {
      {L"", L"pads.corp", L"pads.corp", L""},
      {L"<local>", L"pads.corp", L"pads.corp;<local>", L"<local>"},
      {L"a.example;<local>;b.example", L"pads.corp", L"a.example;b.example;pads.corp;<local>", L"a.example;b.example;<local>"},
      {L"pads.corp;a.example;<local>", L"pads.corp", L"a.example;pads.corp;<local>", L"a.example;<local>"},
      {L"pads.corp", L"pads.corp", L"pads.corp", L""},
      // Entries of others that merely contain the host stay; the host's own goes in any case.
      {L"*.pads.corp;pads.corp.example;10.0.0.10;<local>", L"10.0.0.1",
       L"*.pads.corp;pads.corp.example;10.0.0.10;10.0.0.1;<local>", L"*.pads.corp;pads.corp.example;10.0.0.10;<local>"},
      {L"a; PADS.corp ;<local>", L"pads.corp", L"a;pads.corp;<local>", L"a;<local>"},
      {L"a;;b", L"h", L"a;;b;h", L"a;;b"},
      {L"pads.corp;<local>", L"pads.corp\f", L"pads.corp\f;<local>", L"<local>"},
      {L"a;b", L"", L"a;b", L"a;b"},
  };
  // The third check adds to its own output, the state a second start without an end would see.
  for (const auto& c : cases) {
    EXPECT_EQ(vt::add_proxy_bypass(c.list, c.host), c.added) << c.list;
    EXPECT_EQ(vt::remove_proxy_bypass(c.list, c.host), c.removed) << c.list;
    EXPECT_EQ(vt::add_proxy_bypass(vt::add_proxy_bypass(c.list, c.host), c.host), c.added) << "repeated start";
  }
}

class PcPrepProxy : public pcprep_test::sandbox {
 protected:
  void SetUp() override {
    sandbox::SetUp();
    create_internet_settings();
  }
};

TEST_F(PcPrepProxy, WriteCreatesOrEditsProxyOverride) {
  // With no ProxyOverride value yet, writing creates it holding only the host.
  EXPECT_EQ(vt::write_proxy_settings_in_registry(L"pads.corp", L"49494"), 0);
  EXPECT_EQ(text(L"ProxyOverride"), u"pads.corp");

  set_text(L"ProxyOverride", u"a.example;<local>;b.example");
  EXPECT_EQ(vt::write_proxy_settings_in_registry(L"pads.corp", L"49494"), 0);
  // A second write finds the host already in place and leaves the list as the first write made it.
  EXPECT_EQ(vt::write_proxy_settings_in_registry(L"pads.corp", L"49494"), 0);
  EXPECT_EQ(text(L"ProxyOverride"), u"a.example;b.example;pads.corp;<local>");

  // Removal takes the host out and keeps both other entries and <local> where they were.
  EXPECT_EQ(vt::remove_proxy_settings_from_registry(L"pads.corp", L"49494"), 0);
  EXPECT_EQ(text(L"ProxyOverride"), u"a.example;b.example;<local>");
}

TEST_F(PcPrepProxy, NothingChangesWithoutHostOrWithoutList) {
  // An empty host changes nothing, and removing from a missing value creates none; both still
  // return 0.
  EXPECT_EQ(vt::write_proxy_settings_in_registry(L"", L"49494"), 0);
  EXPECT_EQ(vt::remove_proxy_settings_from_registry(L"pads.corp", L"49494"), 0);
  EXPECT_FALSE(value(L"ProxyOverride"));

  set_text(L"ProxyOverride", u"a;<local>;b");
  EXPECT_EQ(vt::write_proxy_settings_in_registry(L"", L"49494"), 0);
  EXPECT_EQ(vt::remove_proxy_settings_from_registry(L"", L"49494"), 0);
  EXPECT_EQ(text(L"ProxyOverride"), u"a;<local>;b");
}

// A REG_EXPAND_SZ list is edited in its stored form, so %USERDNSDOMAIN% stays unexpanded and the
// type is kept.
TEST_F(PcPrepProxy, ExpandableListKeepsItsVariables) {
  set_text(L"ProxyOverride", u"%USERDNSDOMAIN%;<local>", REG_EXPAND_SZ);
  EXPECT_EQ(vt::write_proxy_settings_in_registry(L"pads.corp", L"49494"), 0);
  EXPECT_EQ(value(L"ProxyOverride"),
            std::make_pair(DWORD{REG_EXPAND_SZ}, pcprep_test::utf16_bytes(u"%USERDNSDOMAIN%;pads.corp;<local>")));
  EXPECT_EQ(vt::remove_proxy_settings_from_registry(L"pads.corp", L"49494"), 0);
  EXPECT_EQ(value(L"ProxyOverride"),
            std::make_pair(DWORD{REG_EXPAND_SZ}, pcprep_test::utf16_bytes(u"%USERDNSDOMAIN%;<local>")));
}

// The registry holds any 16-bit units: other programs' entries come back unit for unit, the
// unpaired surrogates in them included, after a start and an end.
TEST_F(PcPrepProxy, OtherProgramsEntriesAreWrittenBackAsTheyWereRead) {
  // Code units that form no character on their own; the third row also holds a valid pair right
  // after a lone high unit.
  constexpr char16_t high = 0xD800, low = 0xDC00;
  const struct {
    std::u16string list;
    std::u16string started;
  } cases[] = {
      {std::u16string{u'x', high, u'y'} + u";<local>", std::u16string{u'x', high, u'y'} + u";pads.corp;<local>"},
      {{u'a', low, u';', high, u';', u'b', high}, std::u16string{u'a', low, u';', high, u';', u'b', high} + u";pads.corp"},
      {{high, high, low, u'.', u'e', u'u'}, std::u16string{high, high, low, u'.', u'e', u'u'} + u";pads.corp"},
      {u"\U0001F58A.example;<local>", u"\U0001F58A.example;pads.corp;<local>"},
  };
  for (const auto& c : cases) {
    set_text(L"ProxyOverride", c.list);
    EXPECT_EQ(vt::write_proxy_settings_in_registry(L"pads.corp", L"49494"), 0);
    EXPECT_EQ(text(L"ProxyOverride"), c.started);
    EXPECT_EQ(vt::remove_proxy_settings_from_registry(L"pads.corp", L"49494"), 0);
    // After the end, the value is REG_SZ again with the list's exact bytes, terminator included.
    EXPECT_EQ(value(L"ProxyOverride"), std::make_pair(DWORD{REG_SZ}, pcprep_test::utf16_bytes(c.list)));
  }
}

TEST_F(PcPrepProxy, FailureCodesLeaveTheValueAlone) {
  // A number where text is expected makes writing fail with -5 and removing with -3.
  set_value(L"ProxyOverride", REG_DWORD, {1, 0, 0, 0});
  EXPECT_EQ(vt::write_proxy_settings_in_registry(L"pads.corp", L"49494"), -5);
  EXPECT_EQ(vt::remove_proxy_settings_from_registry(L"pads.corp", L"49494"), -3);
  EXPECT_EQ(value(L"ProxyOverride"), std::make_pair(DWORD{REG_DWORD}, std::vector<BYTE>{1, 0, 0, 0}));

  // With Software\Microsoft gone, the Internet Settings key cannot be opened, which both calls
  // report as -1.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft"), ERROR_SUCCESS);
  EXPECT_EQ(vt::write_proxy_settings_in_registry(L"pads.corp", L"49494"), -1);
  EXPECT_EQ(vt::remove_proxy_settings_from_registry(L"pads.corp", L"49494"), -1);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND)
      << "the key is not made";
}

}  // namespace
