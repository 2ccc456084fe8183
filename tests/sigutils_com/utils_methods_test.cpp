/*
 * Drives ISignatureUtilsLib through its COM interface. It covers which methods answer no points or
 * a missing property, and round trips of SignData and ISO records through export and import. It
 * also covers refusals of bytes that are not signatures, rendering, Rescale, and point lists of
 * another implementation made by NewListWithoutTypeInformation. Objects come from the fixture's
 * new_utils and utils_with and points are read back with points_of. Failed calls are checked to
 * leave their outputs, and the whole readable signature, unchanged.
 */
#include <cstdlib>
#include <fstream>
#include <string>

#include "address_space_budget.hpp"
#include "com_fixture.h"
#include "list_without_type_information.h"

namespace {

// These status codes carry no severity bit, so FAILED() does not catch them, and the tests compare
// exact values.
constexpr HRESULT kNoPoints = 0x20000001;
constexpr HRESULT kPropertyNotPositive = 0x20000002;
constexpr HRESULT kIndexOutOfRange = 0x20000003;

class SigComMethods : public SigComTest {};

// A sentinel that a method must leave as it is.
void fill_sentinel(VARIANT* v) {
  // On success the outputs checked here are byte arrays, so a VT_I4 holding 4711 that survives a
  // call shows the method left the VARIANT untouched.
  VariantInit(v);
  v->vt = VT_I4;
  v->lVal = 4711;
}

bool is_sentinel(const VARIANT& v) { return v.vt == VT_I4 && v.lVal == 4711; }

// Only x, y, p and t are compared; the fifth field of SignaturePoint is not checked.
void expect_same_points(const std::vector<SignaturePoint>& a, const std::vector<SignaturePoint>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].x, b[i].x) << i;
    EXPECT_EQ(a[i].y, b[i].y) << i;
    EXPECT_EQ(a[i].p, b[i].p) << i;
    EXPECT_EQ(a[i].t, b[i].t) << i;
  }
}

TEST_F(SigComMethods, MethodsThatReadPointsAnswerNoPointsWithoutAList) {
  // One pass has no list at all and one has an empty list handed over; both must give the same
  // kNoPoints answer.
  for (bool with_empty_list : {false, true}) {
    auto utils = new_utils();
    if (with_empty_list) {
      auto list = new_points();
      ASSERT_EQ(utils->put_SignaturePoints(list.get()), S_OK);
    }
    VARIANT out;
    fill_sentinel(&out);
    EXPECT_EQ(utils->CreateSignData(&out), kNoPoints);
    EXPECT_EQ(utils->CreateSignatureImage(300, 0, 0, 1, 1, 0, 0, &out), kNoPoints);
    VARIANT custom;
    VariantInit(&custom);
    EXPECT_EQ(utils->CreateIsoData(0, custom, 0, &out), kNoPoints);
    // out is checked once, after all three calls, because each refusal must leave it as filled.
    EXPECT_TRUE(is_sentinel(out));
    EXPECT_EQ(utils->Rescale(100, 100, 100, 100, VARIANT_FALSE), kNoPoints);
  }
}

TEST_F(SigComMethods, CreateSignDataNeedsTheSampleRate) {
  auto utils = new_utils();
  com_ptr<ISignaturePoints> list;
  // A new object already answers a list of its own, but no sample rate has been set, and
  // CreateSignData needs that rate to be positive.
  ASSERT_EQ(utils->get_SignaturePoints(list.put()), S_OK);
  list->Add(10, 10, 0, 0);
  list->Add(20, 20, 100, 4);
  variant_holder out;
  EXPECT_EQ(utils->CreateSignData(&out.v), kPropertyNotPositive);
}

TEST_F(SigComMethods, SignDataRoundTripThroughTheInterface) {
  const auto points = sample_points();
  auto writer = utils_with(points);
  variant_holder signdata;
  ASSERT_EQ(writer->CreateSignData(&signdata.v), S_OK);
  ASSERT_EQ(signdata.v.vt, VT_ARRAY | VT_UI1);
  const std::vector<BYTE> bytes = signdata.bytes();
  ASSERT_GT(bytes.size(), 16u);

  auto reader = new_utils();
  ASSERT_EQ(reader->ImportSignData(signdata.v), S_OK);
  expect_same_points(points_of(reader.get()), points);
  double rate = 0, width = 0, pressure = 0;
  LONG model = 0;
  reader->get_SampleRate(&rate);
  reader->get_SensorWidth(&width);
  reader->get_MaxPressure(&pressure);
  reader->get_ModelType(&model);
  // These are the values that utils_with set on the writer, carried here through the SignData
  // bytes.
  EXPECT_EQ(rate, 250);
  EXPECT_EQ(width, 4096);
  EXPECT_EQ(pressure, 1024);
  EXPECT_EQ(model, 23);

  // Exported again from the imported list, the signature reads back the same once more.
  variant_holder again;
  ASSERT_EQ(reader->CreateSignData(&again.v), S_OK);
  auto third = new_utils();
  // Handed over by reference, as script callers do.
  VARIANT reference;
  VariantInit(&reference);
  // A VT_BYREF | VT_VARIANT points at another VARIANT, which the import must follow to reach the
  // byte array.
  reference.vt = VT_BYREF | VT_VARIANT;
  reference.pvarVal = &again.v;
  ASSERT_EQ(third->ImportSignData(reference), S_OK);
  expect_same_points(points_of(third.get()), points);
}

TEST_F(SigComMethods, ImportRefusesWhatIsNoSignData) {
  const auto points = sample_points();
  auto utils = utils_with(points);
  com_ptr<ISignaturePoints> list;
  ASSERT_EQ(utils->get_SignaturePoints(list.put()), S_OK);

  variant_holder text;
  text.v.vt = VT_BSTR;
  text.v.bstrVal = SysAllocString(u"SignData");
  variant_holder empty_variant;
  variant_holder empty_array;
  // The cases are a string, VT_EMPTY, a byte-array type with a null array, an array of zero bytes,
  // and ten bytes that decode as neither format.
  make_byte_variant(&empty_array.v, {});
  variant_holder garbage;
  make_byte_variant(&garbage.v, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  variant_holder null_array;
  null_array.v.vt = VT_ARRAY | VT_UI1;

  struct Case {
    const VARIANT* v;
    HRESULT signdata;
    HRESULT iso;
  };
  // Bytes that decode to nothing are the codecs' to judge: an ISO record shorter than its
  // header counts as no bytes.
  const Case cases[] = {{&text.v, E_INVALIDARG, E_INVALIDARG},
                        {&empty_variant.v, E_INVALIDARG, E_INVALIDARG},
                        {&null_array.v, E_INVALIDARG, E_INVALIDARG},
                        {&empty_array.v, E_OUTOFMEMORY, E_OUTOFMEMORY},
                        {&garbage.v, E_INVALIDARG, E_POINTER}};
  for (const Case& c : cases) {
    // The vt is streamed so that a failing case names itself.
    EXPECT_EQ(utils->ImportSignData(*c.v), c.signdata) << c.v->vt;
    EXPECT_EQ(utils->ImportIsoData(*c.v), c.iso) << c.v->vt;
  }
  // The list still holds the signature, and it is still the same list.
  com_ptr<ISignaturePoints> after;
  ASSERT_EQ(utils->get_SignaturePoints(after.put()), S_OK);
  // A failed import must not swap in a new list: the pointer stays the one held before.
  EXPECT_EQ(after.get(), list.get());
  expect_same_points(points_of(utils.get()), points);
}

// Everything a caller can read back of a signature: the properties, then (filled by the test)
// the points.
struct signature_state {
  // numbers collects the nine double properties, then the model type, then the four software
  // version shorts, all as doubles and in that order.
  std::vector<double> numbers;
  std::vector<std::u16string> texts;
  std::vector<SignaturePoint> points;
};

std::u16string text_or_null(BSTR text) {
  // The copy uses SysStringLen so embedded zeros are kept, then the BSTR handed over by the getter
  // is freed. A null BSTR reads as "<null>".
  std::u16string value = text == nullptr ? u"<null>" : std::u16string(text, SysStringLen(text));
  SysFreeString(text);
  return value;
}

signature_state state_of(ISignatureUtilsLib* utils) {
  signature_state state;
  // An array of member-function pointers lets one loop call every double getter in turn; its order
  // fixes each value's place in numbers.
  HRESULT (ISignatureUtilsLib::*const doubles[])(double*) = {
      &ISignatureUtilsLib::get_SampleRate,        &ISignatureUtilsLib::get_MaxPressure,
      &ISignatureUtilsLib::get_SensorWidth,       &ISignatureUtilsLib::get_SensorHeight,
      &ISignatureUtilsLib::get_SensorXResolution, &ISignatureUtilsLib::get_SensorYResolution,
      &ISignatureUtilsLib::get_DisplayWidth,      &ISignatureUtilsLib::get_DisplayHeight,
      &ISignatureUtilsLib::get_DisplayResolution};
  for (auto get : doubles) {
    // Each getter starts from a known value and must still answer S_OK, so a getter that fails or
    // writes nothing is caught.
    double value = -1;
    EXPECT_EQ((utils->*get)(&value), S_OK);
    state.numbers.push_back(value);
  }
  LONG model_type = -1;
  EXPECT_EQ(utils->get_ModelType(&model_type), S_OK);
  state.numbers.push_back(model_type);
  for (auto get : {&ISignatureUtilsLib::get_SoftwareMajor, &ISignatureUtilsLib::get_SoftwareMinor,
                   &ISignatureUtilsLib::get_SoftwareRevision, &ISignatureUtilsLib::get_SoftwareBuild}) {
    short value = 0;
    EXPECT_EQ((utils->*get)(&value), S_OK);
    state.numbers.push_back(value);
  }
  for (auto get : {&ISignatureUtilsLib::get_PadId, &ISignatureUtilsLib::get_SoftwareName,
                   &ISignatureUtilsLib::get_Timestamp}) {
    BSTR text = nullptr;
    EXPECT_EQ((utils->*get)(&text), S_OK);
    state.texts.push_back(text_or_null(text));
  }
  return state;
}

void expect_same_state(const signature_state& after, const signature_state& before, const char* what) {
  EXPECT_EQ(after.numbers, before.numbers) << what;
  EXPECT_EQ(after.texts, before.texts) << what;
  expect_same_points(after.points, before.points);
}

// Bytes that reach the codecs and fail there, both after properties set by hand and after a
// successful import (when the object's own points come from the import).
TEST_F(SigComMethods, AFailedImportLeavesTheSignatureAsItWas) {
  auto source = utils_with(sample_points());
  variant_holder sign_data, iso_record;
  ASSERT_EQ(source->CreateSignData(&sign_data.v), S_OK);
  variant_holder no_custom;
  ASSERT_EQ(source->CreateIsoData(1, no_custom.v, 0, &iso_record.v), S_OK);

  std::vector<BYTE> bad_type = sign_data.bytes();
  // Byte 0 of the SignData is set to 7, a type the decoder refuses.
  bad_type[0] = 7;
  std::vector<BYTE> bad_separator = iso_record.bytes();
  bad_separator[34] = 7;  // the byte after the descriptions of X, Y, T and F
  std::vector<BYTE> bad_identifier = iso_record.bytes();
  // Overwriting the first byte spoils the record's identifier.
  bad_identifier[0] = 'X';
  variant_holder bad_sign_data, bad_iso, bad_iso_identifier;
  make_byte_variant(&bad_sign_data.v, bad_type);
  make_byte_variant(&bad_iso.v, bad_separator);
  make_byte_variant(&bad_iso_identifier.v, bad_identifier);

  // In the second pass, the points the object holds come from a successful ISO import rather than
  // from utils_with.
  for (bool imported_first : {false, true}) {
    auto utils = utils_with(sample_points());
    auto whole_state = [&] {
      signature_state state = state_of(utils.get());
      state.points = points_of(utils.get());
      return state;
    };
    // Texts and a version number are set to values other than the defaults, so the state compared
    // after each failure includes them.
    bstr_holder pad_id(u"Pad 7"), software(u"Capture"), timestamp(u"2026-12-12 18:00");
    ASSERT_EQ(utils->put_PadId(pad_id.b), S_OK);
    ASSERT_EQ(utils->put_SoftwareName(software.b), S_OK);
    ASSERT_EQ(utils->put_Timestamp(timestamp.b), S_OK);
    ASSERT_EQ(utils->put_SoftwareMajor(8), S_OK);
    if (imported_first) {
      ASSERT_EQ(utils->ImportIsoData(iso_record.v), S_OK);
    }
    // before includes the points, so each failed import is checked for points as well as for
    // properties.
    const signature_state before = whole_state();
    ASSERT_FALSE(before.points.empty());

    EXPECT_EQ(utils->ImportSignData(bad_sign_data.v), E_INVALIDARG);
    expect_same_state(whole_state(), before, "SignData of type 7");
    EXPECT_EQ(utils->ImportIsoData(bad_iso.v), E_INVALIDARG);
    expect_same_state(whole_state(), before, "ISO record with a bad separator");
    EXPECT_EQ(utils->ImportIsoData(bad_iso_identifier.v), E_INVALIDARG);
    expect_same_state(whole_state(), before, "ISO record with a bad identifier");
  }
}

// Decoding succeeds, but the object has no point list and none can be made: the import fails
// as a whole, and the properties must not be the imported ones.
TEST_F(SigComMethods, AnImportThatCannotMakeItsPointListChangesNothing) {
  auto source = utils_with(sample_points());
  variant_holder sign_data, iso_record, no_custom;
  ASSERT_EQ(source->CreateSignData(&sign_data.v), S_OK);
  ASSERT_EQ(source->CreateIsoData(1, no_custom.v, 0, &iso_record.v), S_OK);

  auto utils = new_utils();
  // A sample rate and model type that differ from the imported ones make any partial write visible
  // in state_of.
  ASSERT_EQ(utils->put_SampleRate(500), S_OK);
  ASSERT_EQ(utils->put_ModelType(101), S_OK);
  const signature_state before = state_of(utils.get());
  // Unregistering makes creating a point list fail, so decoding succeeds but each import still
  // fails with REGDB_E_CLASSNOTREG.
  ASSERT_EQ(library().unregister_server(), S_OK);
  EXPECT_EQ(utils->ImportSignData(sign_data.v), REGDB_E_CLASSNOTREG);
  expect_same_state(state_of(utils.get()), before, "SignData");
  EXPECT_EQ(utils->ImportIsoData(iso_record.v), REGDB_E_CLASSNOTREG);
  expect_same_state(state_of(utils.get()), before, "ISO record");
  // Registration is restored before the last import, which then succeeds on the very same object.
  ASSERT_EQ(library().register_server(), S_OK);

  ASSERT_EQ(utils->ImportSignData(sign_data.v), S_OK);
  expect_same_points(points_of(utils.get()), points_of(source.get()));
}

TEST_F(SigComMethods, IsoRecordRoundTripAndCustomDataThatIsNoArray) {
  const auto points = sample_points();
  auto utils = utils_with(points);
  variant_holder no_custom, bstr_custom, plain;
  no_custom.v.vt = VT_EMPTY;
  bstr_custom.v.vt = VT_BSTR;
  bstr_custom.v.bstrVal = SysAllocString(u"custom");
  variant_holder without, with_ignored;
  ASSERT_EQ(utils->CreateIsoData(1, no_custom.v, 0, &without.v), S_OK);
  // A BSTR is not a byte array, so even with 1 as the third argument it is ignored, and the bytes
  // equal those made without custom data.
  ASSERT_EQ(utils->CreateIsoData(1, bstr_custom.v, 1, &with_ignored.v), S_OK);
  EXPECT_EQ(without.bytes(), with_ignored.bytes());

  variant_holder custom, with_custom;
  make_byte_variant(&custom.v, {0xCA, 0xFE, 0xBA, 0xBE});
  ASSERT_EQ(utils->CreateIsoData(1, custom.v, 1, &with_custom.v), S_OK);
  // A real byte array as custom data makes the record longer than the one without it.
  EXPECT_GT(with_custom.bytes().size(), without.bytes().size());

  // The record made with 0 as first argument imports back to as many points as it was made from.
  ASSERT_EQ(utils->CreateIsoData(0, no_custom.v, 0, &plain.v), S_OK);
  auto reader = new_utils();
  ASSERT_EQ(reader->ImportIsoData(plain.v), S_OK);
  EXPECT_EQ(points_of(reader.get()).size(), points.size());
}

struct png_header {
  int bit_depth;
  int color_type;
};

// A PNG starts with an 8-byte signature whose bytes 1 to 3 are "PNG". Then come the IHDR chunk's
// length and type (8 bytes) and its width and height (8 bytes), so the bit depth sits at byte 24
// and the colour type at byte 25. Anything shorter, or anything that is not a PNG, gives {-1, -1}.
png_header png_of(const std::vector<BYTE>& bytes) {
  if (bytes.size() < 26 || bytes[1] != 'P' || bytes[2] != 'N' || bytes[3] != 'G') return {-1, -1};
  return {bytes[24], bytes[25]};
}

TEST_F(SigComMethods, RendersThroughTheInterface) {
  auto utils = utils_with(sample_points());
  struct Case {
    LONG options;
    png_header expected;
  };
  // 1 bit unless anti-aliased; 32 bits only with a transparent background as well.
  const Case cases[] = {{0x100, {1, 3}}, {0x80, {8, 2}}, {0x180, {8, 6}}, {0, {1, 3}}};
  for (const Case& c : cases) {
    variant_holder image;
    ASSERT_EQ(utils->CreateSignatureImage(150, 400, 200, 1, 2, 0x00800000u, c.options, &image.v), S_OK) << c.options;
    const auto bytes = image.bytes();
    const png_header header = png_of(bytes);
    EXPECT_EQ(header.bit_depth, c.expected.bit_depth) << c.options;
    EXPECT_EQ(header.color_type, c.expected.color_type) << c.options;
    // The image is written out only for the 0x180 case, and only when VTPAD_TEST_OUTPUT names a
    // folder.
    if (c.options == 0x180)
      if (const char* dir = std::getenv("VTPAD_TEST_OUTPUT"))
        std::ofstream(std::string(dir) + "/sigcom_signature.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  VARIANT out;
  fill_sentinel(&out);
  // The colour 0x05000000 is refused, unlike 0x00800000 above, and so is file type 99. Both
  // refusals leave out as filled.
  EXPECT_EQ(utils->CreateSignatureImage(150, 400, 200, 1, 2, 0x05000000u, 0, &out), E_INVALIDARG);
  EXPECT_EQ(utils->CreateSignatureImage(150, 400, 200, 99, 2, 0, 0, &out), E_INVALIDARG);  // no such file type
  EXPECT_TRUE(is_sentinel(out));
  variant_holder system_colour;
  // With file type 2, the colour 0x80000008 is accepted as well.
  EXPECT_EQ(utils->CreateSignatureImage(150, 400, 200, 2, 2, 0x80000008u, 0, &system_colour.v), S_OK);
  EXPECT_EQ(system_colour.bytes().at(0), 'B');  // a BMP file
}

TEST_F(SigComMethods, RescaleRefillsTheListAndTheProperties) {
  const std::vector<SignaturePoint> points = {
      {100, 100, 0, 0, 0}, {200, 200, 500, 4, 0}, {300, 300, 600, 8, 0}, {400, 400, 700, 12, 0}};
  for (VARIANT_BOOL remove_time : {VARIANT_FALSE, VARIANT_TRUE}) {
    auto utils = utils_with(points);  // 250 Hz, 4096 x 2048, pressure 1024
    // Width 4096 becomes 2048, so x is halved: the 100 checked for point 1 matches an input x of
    // 200 scaled by 2048/4096.
    ASSERT_EQ(utils->Rescale(2048, 1024, 512, 125, remove_time), S_OK);
    const auto rescaled = points_of(utils.get());
    ASSERT_EQ(rescaled.size(), 3u);
    // Four points go in and three come back either way. remove_time gives the times 0, 1, 2;
    // otherwise they are 0, 8, 16.
    const std::vector<int32_t> expected_times =
        remove_time ? std::vector<int32_t>{0, 1, 2} : std::vector<int32_t>{0, 8, 16};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rescaled[i].t, expected_times[i]);
    EXPECT_EQ(rescaled[0].p, 0);
    EXPECT_EQ(rescaled[1].x, 100);
    double rate = 0, width = 0, pressure = 0;
    utils->get_SampleRate(&rate);
    utils->get_SensorWidth(&width);
    utils->get_MaxPressure(&pressure);
    EXPECT_EQ(rate, 125);
    EXPECT_EQ(width, 2048);
    EXPECT_EQ(pressure, 511);  // the new pressure resolution less one
  }
  auto utils = utils_with(points);
  // A width of 8192, twice the sensor's 4096, is refused, and the list keeps all four points.
  EXPECT_EQ(utils->Rescale(8192, 1024, 512, 125, VARIANT_FALSE), E_INVALIDARG);
  EXPECT_EQ(points_of(utils.get()).size(), points.size());
}

// The list carries no C++ type information: telling it from the library's own lists must not
// look for any. Every method that reads points reads it through its interface.
TEST_F(SigComMethods, AForeignPointListIsReadThroughItsInterface) {
  const auto points = sample_points();
  auto reference = utils_with(points);
  auto utils = utils_with({});
  // foreign holds the same points as reference's own list, so every output below must be
  // byte-equal to the reference's.
  const auto foreign = NewListWithoutTypeInformation(points);
  ASSERT_EQ(utils->put_SignaturePoints(foreign.get()), S_OK);

  VARIANT none;
  VariantInit(&none);
  variant_holder expected_iso, iso;
  ASSERT_EQ(reference->CreateIsoData(0, none, 0, &expected_iso.v), S_OK);
  ASSERT_EQ(utils->CreateIsoData(0, none, 0, &iso.v), S_OK);
  EXPECT_EQ(iso.bytes(), expected_iso.bytes());

  variant_holder expected_image, image;
  ASSERT_EQ(reference->CreateSignatureImage(300, 200, 100, 1, 2, 0, 0x80, &expected_image.v), S_OK);
  ASSERT_EQ(utils->CreateSignatureImage(300, 200, 100, 1, 2, 0, 0x80, &image.v), S_OK);
  EXPECT_EQ(image.bytes(), expected_image.bytes());

  variant_holder sign_data;
  ASSERT_EQ(utils->CreateSignData(&sign_data.v), S_OK);
  auto imported = new_utils();
  ASSERT_EQ(imported->ImportSignData(sign_data.v), S_OK);
  expect_same_points(points_of(imported.get()), points);

  // Rescale refills the foreign list; read back through the library, it holds what the
  // library's own list holds after the same call.
  ASSERT_EQ(utils->Rescale(2048, 1024, 512, 125, VARIANT_FALSE), S_OK);
  ASSERT_EQ(reference->Rescale(2048, 1024, 512, 125, VARIANT_FALSE), S_OK);
  variant_holder rescaled, expected_rescaled;
  // The rescaled lists are compared through the ISO records each object exports.
  ASSERT_EQ(reference->CreateIsoData(0, none, 0, &expected_rescaled.v), S_OK);
  ASSERT_EQ(utils->CreateIsoData(0, none, 0, &rescaled.v), S_OK);
  EXPECT_EQ(rescaled.bytes(), expected_rescaled.bytes());
}

// A list may hold no more than 33,554,432 points: one of another implementation that claims
// more is refused before anything is made for its points or read from it.
TEST_F(SigComMethods, AForeignListClaimingMorePointsThanAListHoldsIsRefusedUnread) {
  // 33554433 is one above the limit; 0x7FFFFFFF is the largest LONG.
  for (const LONG claimed : {33554433, 0x7FFFFFFF}) {
    SCOPED_TRACE(claimed);
    int reads = 0;
    const auto foreign = NewListWithoutTypeInformation(sample_points(), claimed, &reads);
    auto utils = utils_with({});
    ASSERT_EQ(utils->put_SignaturePoints(foreign.get()), S_OK);
    VARIANT none;
    VariantInit(&none);
    variant_holder sign_data, iso, image;
    EXPECT_EQ(utils->CreateSignData(&sign_data.v), E_INVALIDARG);
    EXPECT_EQ(utils->CreateIsoData(0, none, 0, &iso.v), E_INVALIDARG);
    EXPECT_EQ(utils->CreateSignatureImage(300, 200, 100, 1, 2, 0, 0x80, &image.v), E_INVALIDARG);
    EXPECT_EQ(utils->Rescale(2048, 1024, 512, 125, VARIANT_FALSE), E_INVALIDARG);
    // reads stays 0 because the claimed count is refused before any GetSignaturePoint call.
    EXPECT_EQ(reads, 0);
  }
}

// Only S_OK says that a list did what was asked: 0x20000003 has no severity bit, yet it says
// that the point is not there. The first such answer ends the call, however many points the
// list claims, and nothing made up for the missing points reaches a result.
TEST_F(SigComMethods, AForeignListsFirstAnswerOtherThanSOkEndsTheCall) {
  std::vector<SignaturePoint> held = sample_points();
  held.resize(5);
  // 8 claims three points more than the five held. 33554432 is exactly the limit, so it passes the
  // count check and fails only when reading.
  for (const LONG claimed : {8, 33554432}) {
    SCOPED_TRACE(claimed);
    int reads = 0;
    const auto foreign = NewListWithoutTypeInformation(held, claimed, &reads);
    auto utils = utils_with({});
    ASSERT_EQ(utils->put_SignaturePoints(foreign.get()), S_OK);
    VARIANT none;
    VariantInit(&none);
    VARIANT sign_data, iso, image;
    fill_sentinel(&sign_data);
    fill_sentinel(&iso);
    fill_sentinel(&image);
    EXPECT_EQ(utils->CreateSignData(&sign_data), kIndexOutOfRange);
    EXPECT_EQ(utils->CreateIsoData(0, none, 0, &iso), kIndexOutOfRange);
    EXPECT_EQ(utils->CreateSignatureImage(300, 200, 100, 1, 2, 0, 0x80, &image), kIndexOutOfRange);
    EXPECT_EQ(utils->Rescale(2048, 1024, 512, 125, VARIANT_FALSE), kIndexOutOfRange);
    EXPECT_TRUE(is_sentinel(sign_data) && is_sentinel(iso) && is_sentinel(image));
    // Each of the four calls reads the five held points and then index 5, which fails: 4 × 6 = 24
    // reads.
    EXPECT_EQ(reads, 4 * static_cast<int>(held.size() + 1)) << "each call stops at the first missing point";
  }
}

// The points read from a list of another implementation are the library's copy of that list:
// they go when the list goes, so a large signature does not stay behind in memory.
TEST_F(SigComMethods, PointsReadFromAForeignListGoWithTheList) {
  if (!vtpad_test::address_space_can_be_limited) GTEST_SKIP() << "the sanitizers' runtimes keep freed memory";
  // VmSize in /proc/self/status is given in kB. stoull skips the spaces after "VmSize:" and stops
  // at " kB", and multiplying by 1024 gives bytes; the line's absence gives 0.
  const auto mapped_bytes = [] {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0ull;
  };
  constexpr std::size_t kPoints = 1 << 20;  // 32 MiB of points
  std::vector<SignaturePoint> points(kPoints);
  for (std::size_t i = 0; i < kPoints; ++i)
    points[i] = {static_cast<double>(i % 4000), static_cast<double>(i % 3000), 100, static_cast<LONG>(i), 0};
  auto foreign = NewListWithoutTypeInformation(std::move(points));
  auto utils = utils_with({});
  // before is taken after the points were handed to the foreign list, so only what the library
  // maps during the calls can raise the figure.
  const auto before = mapped_bytes();
  ASSERT_EQ(utils->put_SignaturePoints(foreign.get()), S_OK);
  ASSERT_EQ(utils->Rescale(2048, 1024, 512, 125, VARIANT_FALSE), S_OK);
  // Releasing the list through put_SignaturePoints(nullptr) must free the library's copy of the
  // points read from it.
  ASSERT_EQ(utils->put_SignaturePoints(nullptr), S_OK);
  // The 16 MiB margin is half the points' 32 MiB, so a copy left behind after the list is released
  // would fail the check.
  EXPECT_LT(mapped_bytes(), before + 16 * 1024 * 1024);
}

}  // namespace
