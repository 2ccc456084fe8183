// Late binding, as a script calls the objects.
#include <algorithm>

#include "com_fixture.h"
#include "list_without_type_information.h"

namespace {

// Its own suite name for the dispatch tests, sharing SigComTest's registration.
class SigComDispatch : public SigComTest {};

DISPID id_of(IDispatch* object, const char16_t* name) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  // On failure only the first three characters are shown, narrowed one by one, for example "sam".
  EXPECT_EQ(object->GetIDsOfNames(IID_IUnknown, names, 1, 0, &id), S_OK) << std::string(name, name + 3);
  return id;
}

HRESULT put(IDispatch* object, DISPID id, VARIANT value) {
  // Invoke expects a property put's value as the single named argument DISPID_PROPERTYPUT.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  return object->Invoke(id, IID_IUnknown, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

// An object property set as a script sets it: by reference.
HRESULT put_ref(IDispatch* object, DISPID id, VARIANT value) {
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&value, &named, 1, 1};
  return object->Invoke(id, IID_IUnknown, 0, DISPATCH_PROPERTYPUTREF, &params, nullptr, nullptr, nullptr);
}

HRESULT get(IDispatch* object, DISPID id, VARIANT* result) {
  // No arguments and no exception info are passed; the property value lands in result, which the
  // caller then owns.
  DISPPARAMS params{nullptr, nullptr, 0, 0};
  return object->Invoke(id, IID_IUnknown, 0, DISPATCH_PROPERTYGET, &params, result, nullptr, nullptr);
}

// Arguments in declaration order; Invoke receives them last first.
HRESULT call(IDispatch* object, DISPID id, std::vector<VARIANT> args, VARIANT* result) {
  // Reversed here so callers can list arguments left to right. The vector is a copy, and its
  // VARIANTs are not cleared, so anything they point to stays the caller's.
  std::reverse(args.begin(), args.end());
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  return object->Invoke(id, IID_IUnknown, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

VARIANT r8(double d) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = d;
  return v;
}

VARIANT i4(LONG l) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = l;
  return v;
}

TEST_F(SigComDispatch, NamesMapToTheTypeLibraryIds) {
  auto utils = new_utils();
  // Lookup ignores case, as "samplerate" shows.
  EXPECT_EQ(id_of(utils.get(), u"samplerate"), 2);
  EXPECT_EQ(id_of(utils.get(), u"ModelType"), 11);
  EXPECT_EQ(id_of(utils.get(), u"Rescale"), 25);
  auto points = new_points();
  EXPECT_EQ(id_of(points.get(), u"GetSignaturePoint"), 5);
  DISPID id = 0;
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"GetData")};
  // An unknown name fails with DISP_E_UNKNOWNNAME and also sets the id to DISPID_UNKNOWN.
  EXPECT_EQ(points->GetIDsOfNames(IID_IUnknown, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST_F(SigComDispatch, PropertiesAndMethodsByDispatch) {
  auto utils = new_utils();
  IDispatch* u = utils.get();
  EXPECT_EQ(put(u, 11, i4(23)), S_OK);
  // Property 11 takes a VT_I4 but rejects a VT_R8, whereas property 2 below accepts an integer
  // where it asks for a double.
  EXPECT_EQ(put(u, 11, r8(24)), E_INVALIDARG);
  variant_holder model;
  ASSERT_EQ(get(u, 11, &model.v), S_OK);
  EXPECT_EQ(model.v.vt, VT_I4);
  EXPECT_EQ(model.v.lVal, 23);
  EXPECT_EQ(put(u, 2, i4(250)), S_OK);  // a whole number where a double is asked for

  variant_holder list_variant;
  // The list comes back as an IDispatch owned by list_variant, so list stays valid while that
  // holder lives.
  ASSERT_EQ(get(u, 12, &list_variant.v), S_OK);
  ASSERT_EQ(list_variant.v.vt, VT_DISPATCH);
  IDispatch* list = list_variant.v.pdispVal;
  EXPECT_EQ(call(list, 1, {r8(10), r8(20), r8(0), i4(0)}, nullptr), S_OK);
  EXPECT_EQ(call(list, 1, {r8(30), r8(40), r8(300), i4(4)}, nullptr), S_OK);
  // Method 1 with two of its four arguments fails with DISP_E_BADPARAMCOUNT and adds nothing, so
  // the count stays 2.
  EXPECT_EQ(call(list, 1, {r8(30), r8(40)}, nullptr), DISP_E_BADPARAMCOUNT);
  variant_holder count;
  ASSERT_EQ(get(list, 4, &count.v), S_OK);
  EXPECT_EQ(count.v.lVal, 2);

  // [out] arguments by reference.
  double x = 0, y = 0;
  VARIANT p_out;
  VariantInit(&p_out);
  LONG t = -1;
  VARIANT rx, ry, rp, rt;
  VariantInit(&rx);
  VariantInit(&ry);
  VariantInit(&rp);
  VariantInit(&rt);
  rx.vt = VT_BYREF | VT_R8;
  rx.pdblVal = &x;
  ry.vt = VT_BYREF | VT_R8;
  ry.pdblVal = &y;
  rp.vt = VT_BYREF | VT_VARIANT;
  rp.pvarVal = &p_out;
  rt.vt = VT_BYREF | VT_I4;
  rt.plVal = &t;
  // The out arguments are VT_BYREF pointers in declaration order, with the index last. Index 1
  // reads the second point: 30, 40, 300 and 4.
  EXPECT_EQ(call(list, 5, {rx, ry, rp, rt, i4(1)}, nullptr), S_OK);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
  EXPECT_EQ(p_out.vt, VT_R8);
  EXPECT_EQ(p_out.dblVal, 300);
  EXPECT_EQ(t, 4);
  // Index 2, past the two points, fails with the code checked here.
  EXPECT_EQ(call(list, 5, {rx, ry, rp, rt, i4(2)}, nullptr), static_cast<HRESULT>(0x20000003));

  // Properties 3 to 7 get 1000, then method 14 returns the sign data as a byte array. Method 13 on
  // a fresh object reads that back into the same two points.
  for (DISPID id : {3, 4, 5, 6, 7}) EXPECT_EQ(put(u, id, r8(1000)), S_OK);
  variant_holder signdata;
  EXPECT_EQ(call(u, 14, {}, &signdata.v), S_OK);
  EXPECT_EQ(signdata.v.vt, VT_ARRAY | VT_UI1);
  auto reader = new_utils();
  EXPECT_EQ(call(reader.get(), 13, {signdata.v}, nullptr), S_OK);
  EXPECT_EQ(points_of(reader.get()).size(), 2u);

  bstr_holder pad(u"PAD-1");
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  // The BSTR stays owned by pad; the VARIANT passed to put only points at it.
  text.bstrVal = pad.b;
  EXPECT_EQ(put(u, 18, text), S_OK);
  variant_holder pad_read;
  ASSERT_EQ(get(u, 18, &pad_read.v), S_OK);
  EXPECT_EQ(std::u16string(pad_read.v.bstrVal), u"PAD-1");
  // An integer for this string property is a type mismatch, and an id with no member answers
  // DISP_E_MEMBERNOTFOUND.
  EXPECT_EQ(put(u, 18, i4(5)), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(get(u, 99, &pad_read.v), DISP_E_MEMBERNOTFOUND);
}

// A script hands over a point list of another implementation, one without C++ type information
// among them: the library takes it through its interfaces alone.
TEST_F(SigComDispatch, AForeignPointListHandedOverByReferenceIsTaken) {
  const auto points = sample_points();
  const auto foreign = NewListWithoutTypeInformation(points);
  auto utils = utils_with({});
  VARIANT list;
  VariantInit(&list);
  list.vt = VT_DISPATCH;
  list.pdispVal = foreign.get();
  // The list is set by reference on property 12. Sign data made from it reads back all 80 sample
  // points, two strokes of 40.
  ASSERT_EQ(put_ref(utils.get(), 12, list), S_OK);

  variant_holder sign_data;
  ASSERT_EQ(call(utils.get(), 14, {}, &sign_data.v), S_OK);
  auto reader = new_utils();
  ASSERT_EQ(call(reader.get(), 13, {sign_data.v}, nullptr), S_OK);
  EXPECT_EQ(points_of(reader.get()).size(), points.size());

  // Handing over nothing lets the list go; the library makes a list of its own when asked.
  VARIANT nothing;
  VariantInit(&nothing);
  // An empty VARIANT handed over by reference clears the list, so the next read finds no points.
  ASSERT_EQ(put_ref(utils.get(), 12, nothing), S_OK);
  EXPECT_TRUE(points_of(utils.get()).empty());
}

}  // namespace
