/*
 * Tests the ISignatureUtilsLib property accessors on objects made by the fixture's new_utils. It
 * covers the defaults, model-type validation, double properties that must be positive,
 * byte-limited text properties stored in Windows-1252, version numbers that accept any SHORT, and
 * the signature-points object that get creates on first use and put replaces. Most tests walk a
 * table of member-function pointers so that one loop body checks every property of a kind. After
 * each refused put they read the property back to show that the previously stored value is
 * unchanged.
 */
#include <cmath>
#include <limits>

#include "com_fixture.h"

namespace {

// An empty subclass groups these tests under their own suite name while they reuse SigComTest's
// setup and helpers.
class SigComProperties : public SigComTest {};

TEST_F(SigComProperties, FreshObjectDefaults) {
  auto utils = new_utils();
  LONG model = 0;
  SHORT version = 0;
  // The rate starts at -1 so that a getter which never writes its output cannot pass the check for
  // 0.
  double rate = -1;
  EXPECT_EQ(utils->get_ModelType(&model), S_OK);
  EXPECT_EQ(model, 20);
  EXPECT_EQ(utils->get_SoftwareMajor(&version), S_OK);
  EXPECT_EQ(version, -1);
  EXPECT_EQ(utils->get_SampleRate(&rate), S_OK);
  EXPECT_EQ(rate, 0);
  for (auto get : {&ISignatureUtilsLib::get_PadId, &ISignatureUtilsLib::get_SoftwareName,
                   &ISignatureUtilsLib::get_Timestamp}) {
    // The output is seeded with a non-null pointer value, so the check below proves the getter
    // writes nullptr rather than leaving the output alone; the seed is never dereferenced or
    // freed.
    BSTR text = reinterpret_cast<BSTR>(1);
    EXPECT_EQ((utils.get()->*get)(&text), S_OK);
    EXPECT_EQ(text, nullptr);
  }
}

TEST_F(SigComProperties, ModelTypeTakesKnownModelsByTheirLow16Bits) {
  struct Case {
    LONG value;
    HRESULT hr;
    LONG stored;
  };
  // Each case puts a value, then reads back what must be stored, so a refused value must leave the
  // previous one in place. 65536 + 20 has low 16 bits of 20 and is stored as 20. 65536 + 24
  // reduces to 24, which is refused like plain 24, so 101 stays. -1 has low bits 0xFFFF and is
  // refused.
  const Case cases[] = {{23, S_OK, 23},           {24, E_INVALIDARG, 23},   {65536 + 20, S_OK, 20},
                        {-1, E_INVALIDARG, 20},   {133, S_OK, 133},         {0, E_INVALIDARG, 133},
                        {101, S_OK, 101},         {65536 + 24, E_INVALIDARG, 101}};
  auto utils = new_utils();
  for (const Case& c : cases) {
    EXPECT_EQ(utils->put_ModelType(c.value), c.hr) << c.value;
    LONG model = 0;
    utils->get_ModelType(&model);
    EXPECT_EQ(model, c.stored) << c.value;
  }
}

// Each property first accepts 0.5, then refuses zero, -1, negative zero and NaN. The final read
// must still give 0.5 after all four refusals.
TEST_F(SigComProperties, DoublePropertiesRefuseWhatIsNotPositive) {
  using Get = HRESULT (ISignatureUtilsLib::*)(double*);
  using Put = HRESULT (ISignatureUtilsLib::*)(double);
  const std::pair<Get, Put> properties[] = {
      {&ISignatureUtilsLib::get_SampleRate, &ISignatureUtilsLib::put_SampleRate},
      {&ISignatureUtilsLib::get_MaxPressure, &ISignatureUtilsLib::put_MaxPressure},
      {&ISignatureUtilsLib::get_SensorWidth, &ISignatureUtilsLib::put_SensorWidth},
      {&ISignatureUtilsLib::get_SensorHeight, &ISignatureUtilsLib::put_SensorHeight},
      {&ISignatureUtilsLib::get_SensorXResolution, &ISignatureUtilsLib::put_SensorXResolution},
      {&ISignatureUtilsLib::get_SensorYResolution, &ISignatureUtilsLib::put_SensorYResolution},
      {&ISignatureUtilsLib::get_DisplayWidth, &ISignatureUtilsLib::put_DisplayWidth},
      {&ISignatureUtilsLib::get_DisplayHeight, &ISignatureUtilsLib::put_DisplayHeight},
      {&ISignatureUtilsLib::get_DisplayResolution, &ISignatureUtilsLib::put_DisplayResolution},
  };
  auto utils = new_utils();
  ISignatureUtilsLib* u = utils.get();
  // The index is streamed into every failure message to identify which getter and setter pair
  // failed.
  for (std::size_t i = 0; i < std::size(properties); ++i) {
    const auto [get, put] = properties[i];
    EXPECT_EQ((u->*put)(0.5), S_OK) << i;
    for (double bad : {0.0, -1.0, -0.0, std::numeric_limits<double>::quiet_NaN()})
      EXPECT_EQ((u->*put)(bad), E_INVALIDARG) << i << " " << bad;
    double value = 0;
    EXPECT_EQ((u->*get)(&value), S_OK);
    EXPECT_EQ(value, 0.5) << i;
  }
}

TEST_F(SigComProperties, TextPropertiesKeepTheirLimitsAndCodePage) {
  using Get = HRESULT (ISignatureUtilsLib::*)(BSTR*);
  using Put = HRESULT (ISignatureUtilsLib::*)(BSTR);
  struct Text {
    Get get;
    Put put;
    // The maximum length in bytes of the stored Windows-1252 form.
    std::size_t limit;
  };
  const Text texts[] = {{&ISignatureUtilsLib::get_PadId, &ISignatureUtilsLib::put_PadId, 16},
                        {&ISignatureUtilsLib::get_SoftwareName, &ISignatureUtilsLib::put_SoftwareName, 15},
                        {&ISignatureUtilsLib::get_Timestamp, &ISignatureUtilsLib::put_Timestamp, 23}};
  auto utils = new_utils();
  ISignatureUtilsLib* u = utils.get();
  // Copies the returned BSTR by SysStringLen rather than up to a NUL, then frees it. A null result
  // maps to "<null>", so that an empty text and no text compare differently.
  auto read = [u](Get get) {
    BSTR text = nullptr;
    EXPECT_EQ((u->*get)(&text), S_OK);
    std::u16string out = text == nullptr ? u"<null>" : std::u16string(text, SysStringLen(text));
    SysFreeString(text);
    return out;
  };
  for (const Text& t : texts) {
    const std::u16string longest(t.limit, u'A');
    bstr_holder fits(longest.c_str());
    EXPECT_EQ((u->*t.put)(fits.b), S_OK);
    EXPECT_EQ(read(t.get), longest);
    bstr_holder too_long((longest + u"B").c_str());
    EXPECT_EQ((u->*t.put)(too_long.b), E_INVALIDARG);
    EXPECT_EQ(read(t.get), longest);
    // A null BSTR is refused with E_POINTER instead of being treated as empty, and the stored text
    // survives.
    EXPECT_EQ((u->*t.put)(nullptr), E_POINTER);
    EXPECT_EQ(read(t.get), longest);
    bstr_holder empty(u"");
    EXPECT_EQ((u->*t.put)(empty.b), S_OK);
    // An empty BSTR is accepted and reads back as an empty text, not as null.
    EXPECT_EQ(read(t.get), u"");
    // Windows-1252 holds é and €, one byte each; a character it lacks becomes '?'.
    bstr_holder accents(u"é€\u4E2D");
    EXPECT_EQ((u->*t.put)(accents.b), S_OK);
    EXPECT_EQ(read(t.get), u"é€?");
    // A NUL inside the text, whether the whole is over the limit or not, is refused rather
    // than cut there.
    for (std::u16string with_nul : {std::u16string(u"AB\0CDEFGHIJKLMNOPQRSTUVWXYZ", 28), std::u16string(u"AB\0C", 4)}) {
      // The BSTR is built with an explicit length so that the NUL and the characters after it are
      // part of the string. The first case has 28 characters, more than any limit; the second has
      // 4, within every limit.
      BSTR b = SysAllocStringLen(with_nul.data(), static_cast<UINT>(with_nul.size()));
      EXPECT_EQ((u->*t.put)(b), E_INVALIDARG);
      SysFreeString(b);
      // The text stored from the accented case must still be there after each refusal.
      EXPECT_EQ(read(t.get), u"é€?");
    }
  }
  // The limit counts bytes of the stored form, so 16 accented characters still fit.
  bstr_holder accented(u"éééééééééééééééé");
  // Each é is one byte in Windows-1252, so 16 of them make 16 bytes, exactly the pad id limit.
  EXPECT_EQ(u->put_PadId(accented.b), S_OK);
}

// Both SHORT extremes and zero must round-trip; each read is seeded with 1, so a getter that does
// not write fails on every value.
TEST_F(SigComProperties, VersionNumbersTakeAnyValue) {
  auto utils = new_utils();
  using Get = HRESULT (ISignatureUtilsLib::*)(SHORT*);
  using Put = HRESULT (ISignatureUtilsLib::*)(SHORT);
  const std::pair<Get, Put> versions[] = {
      {&ISignatureUtilsLib::get_SoftwareMajor, &ISignatureUtilsLib::put_SoftwareMajor},
      {&ISignatureUtilsLib::get_SoftwareMinor, &ISignatureUtilsLib::put_SoftwareMinor},
      {&ISignatureUtilsLib::get_SoftwareRevision, &ISignatureUtilsLib::put_SoftwareRevision},
      {&ISignatureUtilsLib::get_SoftwareBuild, &ISignatureUtilsLib::put_SoftwareBuild}};
  for (const auto& [get, put] : versions)
    for (SHORT value : {SHORT{-32768}, SHORT{0}, SHORT{32767}}) {
      EXPECT_EQ((utils.get()->*put)(value), S_OK);
      SHORT read = 1;
      EXPECT_EQ((utils.get()->*get)(&read), S_OK);
      EXPECT_EQ(read, value);
    }
}

// A null output pointer gives E_POINTER. Repeated gets return the same lazily created object, put
// installs the caller's object, and put with nullptr drops it so that the next get creates a new
// non-null object.
TEST_F(SigComProperties, SignaturePointsGetCreatesOnceAndPutReplaces) {
  auto utils = new_utils();
  EXPECT_EQ(utils->get_SignaturePoints(nullptr), E_POINTER);
  com_ptr<ISignaturePoints> first, second;
  ASSERT_EQ(utils->get_SignaturePoints(first.put()), S_OK);
  ASSERT_EQ(utils->get_SignaturePoints(second.put()), S_OK);
  EXPECT_EQ(first.get(), second.get());

  auto own = new_points();
  EXPECT_EQ(utils->put_SignaturePoints(own.get()), S_OK);
  ASSERT_EQ(utils->get_SignaturePoints(second.put()), S_OK);
  EXPECT_EQ(second.get(), own.get());

  EXPECT_EQ(utils->put_SignaturePoints(nullptr), S_OK);
  ASSERT_EQ(utils->get_SignaturePoints(second.put()), S_OK);
  EXPECT_NE(second.get(), own.get());
  EXPECT_NE(second.get(), nullptr);
}

}  // namespace
