/*
 * Exercises the platform's COM and OLE Automation layer through its Windows-style calls, comparing
 * each HRESULT and each output with the expected value. It covers how strings, arrays and variants
 * own and free their memory, and how colours and GUID text are translated. The creation tests give
 * each test a registry folder of its own through VTPAD_REGISTRY_DIR, which is removed in TearDown.
 * They then register servers under the class key to see which failure each lookup reports.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "win_com.h"
#include "win_oleauto.h"
#include "win_registry.h"
#include "test_folders.hpp"

namespace {

// A BSTR stores its length with it, so SysStringLen counts 3 characters and SysStringByteLen 6
// bytes of UTF-16, while a zero still follows the text.
TEST(PlatformComBstr, CarriesLengthAndEmbeddedZeros) {
  BSTR text = SysAllocString(u"abc");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 3u);
  EXPECT_EQ(SysStringByteLen(text), 6u);
  EXPECT_EQ(text[3], u'\0');
  SysFreeString(text);

  // SysAllocStringLen copies by count, so the zero at index 1 does not shorten the string.
  const char16_t with_zero[] = {u'a', u'\0', u'b'};
  BSTR counted = SysAllocStringLen(with_zero, 3);
  EXPECT_EQ(SysStringLen(counted), 3u);
  EXPECT_EQ(counted[2], u'b');
  SysFreeString(counted);

  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
  // A null source gives a null BSTR, and SysStringLen (length 0) and SysFreeString both accept
  // null.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(PlatformComSafeArray, ByteVectorBoundsAccessAndLocking) {
  // Lower bound 0 with 4 elements gives bounds 0..3, and asking for dimension 2 of a
  // one-dimensional array gives DISP_E_BADINDEX.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 4);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  LONG lower = -1, upper = -1;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 3);
  EXPECT_EQ(SafeArrayGetUBound(array, 2, &upper), DISP_E_BADINDEX);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
  EXPECT_EQ(static_cast<BYTE*>(data)[3], 0);  // zero-filled
  // A locked array is not destroyed under its user.
  EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
  // Each access is matched by one unaccess. A second unaccess, with no access left open, is
  // refused with E_UNEXPECTED, and only after that can the array be destroyed.
  EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);

  // With lower bound 5 and no elements, the upper bound is 5 + 0 - 1 = 4.
  SAFEARRAY* empty = SafeArrayCreateVector(VT_UI1, 5, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SafeArrayGetUBound(empty, 1, &upper), S_OK);
  EXPECT_EQ(upper, 4);  // upper below lower: no elements
  SafeArrayDestroy(empty);

  EXPECT_EQ(SafeArrayCreateVector(VT_BSTR, 0, 1), nullptr);  // only plain numbers are made
  // A two-dimensional array of 2 by 2 bytes is refused too.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 2, bounds), nullptr);
}

// VariantClear frees a BSTR or a SAFEARRAY held by value and resets vt to VT_EMPTY.
TEST(PlatformComVariant, ClearFreesWhatItOwnsOnly) {
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"owned");
  EXPECT_EQ(VariantClear(&text), S_OK);
  EXPECT_EQ(text.vt, VT_EMPTY);

  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_UI1;
  array.parray = SafeArrayCreateVector(VT_UI1, 0, 8);
  EXPECT_EQ(VariantClear(&array), S_OK);

  // By reference the content stays the referrer's (ASan reports a wrong free).
  VARIANT referred;
  VariantInit(&referred);
  referred.vt = VT_BSTR;
  referred.bstrVal = SysAllocString(u"kept");
  VARIANT reference;
  VariantInit(&reference);
  reference.vt = VT_BYREF | VT_VARIANT;
  reference.pvarVal = &referred;
  EXPECT_EQ(VariantClear(&reference), S_OK);
  // The referred string still has its 4 characters, which shows it was not freed; its owner clears
  // it afterwards.
  EXPECT_EQ(SysStringLen(referred.bstrVal), 4u);
  VariantClear(&referred);
}

TEST(PlatformComColor, TranslationTable) {
  struct Case {
    OLE_COLOR color;
    HRESULT hr;
    COLORREF result;
  };
  const Case cases[] = {
      {0x00123456u, S_OK, 0x00123456u},     // RGB
      {0x02123456u, S_OK, 0x02123456u},     // palette-relative RGB passes as it is
      {0x80000008u, S_OK, 0x00000000u},     // COLOR_WINDOWTEXT
      {0x80000005u, S_OK, 0x00FFFFFFu},     // COLOR_WINDOW
      {0x8000001Fu, E_INVALIDARG, 0xDEADu},  // past the last system colour
      {0x01000003u, E_INVALIDARG, 0xDEADu},  // palette index without a palette
      {0x05000000u, E_INVALIDARG, 0xDEADu},
  };
  // Every case starts with 0xDEAD in the output, so the E_INVALIDARG rows, which expect 0xDEAD
  // back, show that a failed translation leaves the output untouched. Each case passes a null
  // palette.
  for (const Case& c : cases) {
    COLORREF result = 0xDEADu;
    EXPECT_EQ(OleTranslateColor(c.color, nullptr, &result), c.hr) << std::hex << c.color;
    EXPECT_EQ(result, c.result) << std::hex << c.color;
  }
}

TEST(PlatformComGuid, TextRoundTrip) {
  OLECHAR text[39];
  // The text takes 38 characters plus a terminating zero, so a 39-character buffer succeeds with
  // 39 and a 38-character one fails with 0.
  EXPECT_EQ(StringFromGUID2(IID_IDispatch, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{00020400-0000-0000-C000-000000000046}");
  EXPECT_EQ(StringFromGUID2(IID_IDispatch, text, 38), 0);
  CLSID parsed{};
  // Lower-case hex digits parse to the same GUID.
  EXPECT_EQ(CLSIDFromString(u"{00020400-0000-0000-c000-000000000046}", &parsed), S_OK);
  EXPECT_TRUE(parsed == IID_IDispatch);
  // Each of these is refused: empty text, no braces, a last group one digit short, trailing
  // characters, and a non-hex digit.
  for (const char16_t* bad : {u"", u"00020400-0000-0000-C000-000000000046", u"{00020400-0000-0000-C000-00000000004}",
                              u"{00020400-0000-0000-C000-000000000046}x", u"{0002040G-0000-0000-C000-000000000046}"})
    EXPECT_EQ(CLSIDFromString(bad, &parsed), CO_E_CLASSSTRING);
}

class PlatformComCreation : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = test_support::fresh_folder("com");
    ASSERT_FALSE(folder_.empty());
    ::setenv("VTPAD_REGISTRY_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VTPAD_REGISTRY_DIR");
    std::filesystem::remove_all(folder_);
  }
  // Stores `path` as the default value of `key`, widening each byte to one char16_t, so only ASCII
  // paths come through unchanged. The size counts the terminating zero at 2 bytes per character,
  // so a 10-character path takes 22 bytes.
  void register_server(HKEY root, const std::wstring& key, const std::string& path) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    std::u16string data(path.begin(), path.end());
    RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * 2));
    RegCloseKey(handle);
  }
  std::filesystem::path folder_;
};

const CLSID test_class = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
const wchar_t test_class_key[] = L"CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32";

TEST_F(PlatformComCreation, FailuresAreReportedByKind) {
  // The output starts non-null so the next check can see CoCreateInstance clear it on failure.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(test_class, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);

  register_server(HKEY_CLASSES_ROOT, test_class_key, (folder_ / "missing.so").string());
  // An in-process path that names no file gives CO_E_DLLNOTFOUND. Asking for a local server finds
  // no registration of that kind.
  EXPECT_EQ(CoCreateInstance(test_class, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_DLLNOTFOUND);
  EXPECT_EQ(CoCreateInstance(test_class, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);

  // A per-user registration wins over the machine's; this library has no DllGetClassObject.
  char self[PATH_MAX] = {};
  // readlink does not terminate its result, so the buffer is zeroed and one byte is kept free. The
  // COM library is expected beside the running test program.
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const auto com_library = std::filesystem::path(self).parent_path() / "libvtpad_com.so";
  register_server(HKEY_CURRENT_USER, std::wstring(L"Software\\Classes\\") + test_class_key, com_library.string());
  // CO_E_ERRORINDLL rather than CO_E_DLLNOTFOUND shows that the per-user entry was taken over the
  // machine one, which still names a missing file.
  EXPECT_EQ(CoCreateInstance(test_class, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_ERRORINDLL);
  // A null output pointer gives E_POINTER.
  EXPECT_EQ(CoCreateInstance(test_class, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
}

// The first call on a thread answers S_OK and a repeat answers S_FALSE. Each call needs its own
// CoUninitialize, after which the thread can start again in the other model.
TEST(PlatformComInit, CountsPerThread) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  CoUninitialize();
}

}  // namespace
