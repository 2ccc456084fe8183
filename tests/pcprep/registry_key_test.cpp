/*
 * Tests registry_key, which opens the current user's Internet Settings key and reads and writes
 * its string values, and query_registry_value, which reads a value through a function the caller
 * supplies. The reading rows show how stored bytes become text: trailing NULs are dropped, a
 * missing terminator is accepted, and REG_EXPAND_SZ values are expanded from the environment
 * unless read with read_stored_string. The other tests pin the exception types and messages, the
 * rule that a key is opened once before use, copies that hold handles of their own, and a
 * size-then-data query that reads again when the value grows between the two steps.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "pcprep/registry_key.hpp"
#include "pcprep/registry_value_query.hpp"
#include "pcprep/type_error.hpp"
#include "pcprep/win_error.hpp"
#include "sandbox.hpp"

namespace {

using websocket::applications::vtpadserver::query_registry_value;
using websocket::applications::vtpadserver::registry_key;
using pcprep_test::utf16_bytes;

class PcPrepRegistryKey : public pcprep_test::sandbox {
 protected:
  void SetUp() override {
    sandbox::SetUp();
    create_internet_settings();
  }
};

// The variable is set in this process, so the expansion inside read_string sees it.
TEST_F(PcPrepRegistryKey, ReadsTextValues) {
  ::setenv("VTPAD_PCPREP_TEST_HOST", "proxy.example", 1);
  struct {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> data;
    std::wstring expected;
  } cases[] = {
      {L"Plain", REG_SZ, utf16_bytes(u"a;b;<local>"), L"a;b;<local>"},
      {L"ExtraNuls", REG_SZ, utf16_bytes(std::u16string(u"host\0\0\0", 7)), L"host"},
      {L"Empty", REG_SZ, {}, L""},
      {L"OnlyNul", REG_SZ, {0, 0}, L""},
      {L"NoTerminator", REG_SZ, utf16_bytes(u"abc", false), L"abc"},
      {L"NonAscii", REG_SZ, utf16_bytes(u"b\u00fcro;\u6771\U0001F600"), L"b\u00fcro;\u6771\U0001F600"},
      {L"ExpandWithout", REG_EXPAND_SZ, utf16_bytes(u"no variables; 50 percent"), L"no variables; 50 percent"},
      {L"Expand", REG_EXPAND_SZ, utf16_bytes(u"%VTPAD_PCPREP_TEST_HOST%;<local>"), L"proxy.example;<local>"},
      {L"ExpandUnknown", REG_EXPAND_SZ, utf16_bytes(u"%VTPAD_PCPREP_NOT_SET%;%"), L"%VTPAD_PCPREP_NOT_SET%;%"},
  };
  // All values are stored before the key is opened, and one handle then reads them all.
  for (const auto& c : cases) set_value(c.name, c.type, c.data);
  registry_key key;
  key.open();
  for (const auto& c : cases) EXPECT_EQ(key.read_string(c.name), c.expected) << c.name;

  DWORD type = 0;
  // read_stored_string returns the text unexpanded and reports the stored type through its out
  // parameter.
  EXPECT_EQ(key.read_stored_string(L"Expand", type), L"%VTPAD_PCPREP_TEST_HOST%;<local>");
  EXPECT_EQ(type, REG_EXPAND_SZ);
  ::unsetenv("VTPAD_PCPREP_TEST_HOST");
}

TEST_F(PcPrepRegistryKey, ReadFailures) {
  set_value(L"Number", REG_DWORD, {1, 0, 0, 0});
  registry_key key;
  // The rethrow lets the handler check the message while EXPECT_THROW still checks the type.
  EXPECT_THROW(
      try { key.read_string(L"Number"); } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "attempt to use non-opened registry key");
        throw;
      },
      std::logic_error);
  key.open();
  try {
    // Once the key is open, a REG_DWORD read as text raises type_error instead.
    key.read_string(L"Number");
    ADD_FAILURE() << "a REG_DWORD read as text";
  } catch (const vn::type_error& e) {
    EXPECT_STREQ(e.what(), "registry have another value type");
  }
  try {
    key.read_string(L"Missing");
    ADD_FAILURE() << "a missing value read";
  } catch (const vn::win_error& e) {
    // The message begins with the system code in hex, (0x2 for a missing value.
    EXPECT_EQ(e.code(), 2);
    EXPECT_EQ(std::string(e.what()).rfind("unable to load registry value: (0x2", 0), 0u) << e.what();
  }
}

TEST_F(PcPrepRegistryKey, ExpansionLimitAppliesOnlyWhenTheFirstBufferIsTooSmall) {
  // The first buffer holds one and a half characters per stored byte.
  ::setenv("VTPAD_PCPREP_LONG", std::string(40000, 'x').c_str(), 1);
  ::setenv("VTPAD_PCPREP_MEDIUM", std::string(1000, 'y').c_str(), 1);
  const std::u16string padding(30000, u'p');
  // 19 name characters plus 30000 padding plus the terminator make 30020 units, or 60040 bytes,
  // giving a first buffer of 90060 characters. The 70000-character result fits, so no limit is
  // checked even though it is longer than TooLong's result.
  set_text(L"FitsFirstBuffer", u"%VTPAD_PCPREP_LONG%" + padding, REG_EXPAND_SZ);
  // 20 units make 40 bytes and a 60-character first buffer; the 40000-character result needs a
  // second buffer, and the limit refuses it.
  set_text(L"TooLong", u"%VTPAD_PCPREP_LONG%", REG_EXPAND_SZ);
  // 44 units make 88 bytes and a 132-character buffer, too small for 2001 characters, so the retry
  // runs and stays within the limit.
  set_text(L"Grows", u"%VTPAD_PCPREP_MEDIUM%;%VTPAD_PCPREP_MEDIUM%", REG_EXPAND_SZ);
  registry_key key;
  key.open();
  EXPECT_EQ(key.read_string(L"FitsFirstBuffer").size(), 40000u + padding.size());
  EXPECT_EQ(key.read_string(L"Grows"), std::wstring(1000, L'y') + L";" + std::wstring(1000, L'y'));
  try {
    key.read_string(L"TooLong");
    ADD_FAILURE() << "an expansion beyond the limit";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "unable to expand string from the registry");
  }
  ::unsetenv("VTPAD_PCPREP_LONG");
  ::unsetenv("VTPAD_PCPREP_MEDIUM");
}

TEST_F(PcPrepRegistryKey, OpenWriteAndStateRules) {
  registry_key key;
  // Writes also need an open key, and the refused calls create no value.
  EXPECT_THROW(key.write_string(L"ProxyOverride", L"x"), std::logic_error);
  EXPECT_THROW(key.write_empty_string(L"ProxyOverride"), std::logic_error);
  EXPECT_FALSE(value(L"ProxyOverride"));

  key.open();
  try {
    key.open();
    ADD_FAILURE() << "opened twice";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "attempt to open already opened key");
  }
  // The failed second open leaves the first handle in place.
  EXPECT_TRUE(key.is_open());

  // An empty string is stored as a lone terminator, two zero bytes.
  key.write_empty_string(L"ProxyOverride");
  EXPECT_EQ(value(L"ProxyOverride"), std::make_pair(DWORD{REG_SZ}, std::vector<BYTE>{0, 0}));
  // A false third argument stores REG_EXPAND_SZ; the default stores REG_SZ.
  key.write_string(L"ProxyOverride", L"%HOME%;a", false);
  EXPECT_EQ(value(L"ProxyOverride"), std::make_pair(DWORD{REG_EXPAND_SZ}, utf16_bytes(u"%HOME%;a")));
  key.write_string(L"ProxyOverride", L"b\u00fc");
  EXPECT_EQ(value(L"ProxyOverride"), std::make_pair(DWORD{REG_SZ}, utf16_bytes(u"b\u00fc")));

  // The key vanished behind the open handle: the system refuses the write.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Microsoft"), ERROR_SUCCESS);
  try {
    key.write_string(L"ProxyOverride", L"x");
    ADD_FAILURE() << "wrote into a deleted key";
  } catch (const vn::win_error& e) {
    // The error keeps the system code and a message prefix that names the failed operation.
    EXPECT_EQ(e.code(), ERROR_KEY_DELETED);
    EXPECT_EQ(std::string(e.what()).rfind("unable to save text value in the registry key: ", 0), 0u) << e.what();
  }
}

TEST_F(PcPrepRegistryKey, MissingKeyFailsToOpenAndStaysClosed) {
  // Deleting the whole Software branch removes every parent of the key that open() needs.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software"), ERROR_SUCCESS);
  registry_key key;
  try {
    key.open();
    ADD_FAILURE() << "opened a missing key";
  } catch (const vn::win_error& e) {
    EXPECT_EQ(e.code(), 2);
    EXPECT_EQ(std::string(e.what()).rfind("unable to open registry key: (0x2)", 0), 0u) << e.what();
  }
  // A failed open leaves the key in the closed state.
  EXPECT_FALSE(key.is_open());
}

TEST_F(PcPrepRegistryKey, CopiesHoldTheirOwnHandles) {
  set_text(L"ProxyOverride", u"a");
  registry_key original;
  original.open();
  // The copy still reads after the original is closed, so copying opened a handle of its own.
  registry_key copy(original);
  original.close();
  EXPECT_FALSE(original.is_open());
  EXPECT_EQ(copy.read_string(L"ProxyOverride"), L"a");

  registry_key assigned;
  assigned = copy;
  copy.close();
  // The same holds for assignment: the target reads after its source is closed.
  EXPECT_EQ(assigned.read_string(L"ProxyOverride"), L"a");
  registry_key& same = assigned;
  assigned = same;  // self-assignment keeps a usable handle
  EXPECT_EQ(assigned.read_string(L"ProxyOverride"), L"a");
  // Assigning a default-constructed key closes the target.
  assigned = registry_key();
  EXPECT_FALSE(assigned.is_open());
}

// The value's size as the first query reports it can be stale by the time it is read.
TEST(PcPrepQueryValue, ReadsAgainWhenTheValueGrew) {
  const std::vector<BYTE> grown(100, 7);
  int reads = 0;
  // With no buffer the lambda reports 10 bytes, but any data read with fewer than 100 bytes gets
  // ERROR_MORE_DATA and the new size, as if the value grew between the two steps.
  auto read = [&](DWORD* type, BYTE* data, DWORD* size) -> LSTATUS {
    *type = REG_SZ;
    if (data == nullptr) {
      *size = 10;
      return ERROR_SUCCESS;
    }
    ++reads;
    if (*size < grown.size()) {
      *size = static_cast<DWORD>(grown.size());
      return ERROR_MORE_DATA;
    }
    std::copy(grown.begin(), grown.end(), data);
    *size = static_cast<DWORD>(grown.size());
    return ERROR_SUCCESS;
  };
  std::vector<BYTE> buffer;
  DWORD type = 0;
  EXPECT_EQ(query_registry_value(read, buffer, type), ERROR_SUCCESS);
  // Two data reads: the first with the stale 10-byte buffer, the second with the 100 bytes that
  // ERROR_MORE_DATA reported.
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(buffer, grown);
  EXPECT_EQ(type, DWORD{REG_SZ});
}

// A failing size query is returned as is, a zero size empties the buffer without a data read, and
// a failure on the data read is returned too.
TEST(PcPrepQueryValue, PassesFailuresAndEmptyValuesThrough) {
  std::vector<BYTE> buffer{1, 2, 3};
  DWORD type = 0;
  auto missing = [](DWORD*, BYTE*, DWORD*) -> LSTATUS { return ERROR_FILE_NOT_FOUND; };
  EXPECT_EQ(query_registry_value(missing, buffer, type), ERROR_FILE_NOT_FOUND);

  auto empty = [](DWORD* t, BYTE* data, DWORD* size) -> LSTATUS {
    EXPECT_EQ(data, nullptr) << "an empty value needs no second read";
    *t = REG_SZ;
    *size = 0;
    return ERROR_SUCCESS;
  };
  EXPECT_EQ(query_registry_value(empty, buffer, type), ERROR_SUCCESS);
  EXPECT_TRUE(buffer.empty());

  auto vanished = [](DWORD* t, BYTE* data, DWORD* size) -> LSTATUS {
    *t = REG_SZ;
    *size = 4;
    return data == nullptr ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  };
  EXPECT_EQ(query_registry_value(vanished, buffer, type), ERROR_FILE_NOT_FOUND);
}

}  // namespace
