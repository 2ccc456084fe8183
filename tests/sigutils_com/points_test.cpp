/*
 * Checks the library's own point list through ISignaturePoints: what a fresh list answers, that
 * bad indices are refused without touching outputs, that RemoveAt shifts the later points down,
 * that the array exposed by GetData grows and can be copied into another list by SetData, and
 * which interfaces QueryInterface grants. Each test takes a new list from the fixture's new_points
 * and uses only the interface.
 */
#include "com_fixture.h"

namespace {

// The no-such-index answer has no severity bit, so FAILED() does not see it and the tests compare
// the exact value.
constexpr HRESULT kIndexOutOfRange = 0x20000003;

class SigComPoints : public SigComTest {};

struct point_values {
  double x, y, p;
  LONG t;
  bool operator==(const point_values&) const = default;
};

point_values point_at(ISignaturePoints* list, LONG index) {
  // Starting at -1 means a read that writes nothing shows up as a mismatch.
  point_values v{-1, -1, -1, -1};
  EXPECT_EQ(list->GetSignaturePoint(&v.x, &v.y, &v.p, &v.t, index), S_OK);
  return v;
}

TEST_F(SigComPoints, FreshListAndIndexErrorsChangeNothing) {
  auto list = new_points();
  LONG count = -1;
  ULONG_PTR data = 1;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list->GetData(&data), S_OK);
  EXPECT_EQ(data, 0u);
  point_values untouched{7, 7, 7, 7};
  EXPECT_EQ(list->GetSignaturePoint(&untouched.x, &untouched.y, &untouched.p, &untouched.t, 0), kIndexOutOfRange);
  // A refused read must leave every output exactly as it was.
  EXPECT_EQ(untouched, (point_values{7, 7, 7, 7}));

  list->Add(1, 2, 3, 4);
  list->Add(5, 6, 7, 8);
  // -1 and 2 lie just outside a two-point list; INT32_MIN and INT32_MAX check that the bounds test
  // holds at the extremes of LONG.
  for (LONG bad : {-1, 2, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(list->RemoveAt(bad), kIndexOutOfRange) << bad;
    EXPECT_EQ(list->SetSignaturePoint(9, 9, 9, 9, bad), kIndexOutOfRange) << bad;
    EXPECT_EQ(list->GetSignaturePoint(&untouched.x, &untouched.y, &untouched.p, &untouched.t, bad),
              kIndexOutOfRange);
  }
  list->get_Count(&count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(point_at(list.get(), 0), (point_values{1, 2, 3, 4}));
  EXPECT_EQ(point_at(list.get(), 1), (point_values{5, 6, 7, 8}));

  EXPECT_EQ(list->SetSignaturePoint(10.5, 11.5, 12.5, -13, 1), S_OK);
  EXPECT_EQ(point_at(list.get(), 1), (point_values{10.5, 11.5, 12.5, -13}));
}

TEST_F(SigComPoints, RemoveAtMovesTheRestDown) {
  auto list = new_points();
  for (int i = 0; i < 3; ++i) list->Add(i, 10 * i, 100 * i, 1000 * i);
  EXPECT_EQ(list->RemoveAt(1), S_OK);
  LONG count = 0;
  list->get_Count(&count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(point_at(list.get(), 1), (point_values{2, 20, 200, 2000}));

  // GetData answers the array's address, so equal values before and after the removal show that
  // nothing was reallocated.
  ULONG_PTR before = 0, after = 0;
  list->GetData(&before);
  EXPECT_EQ(list->RemoveAt(1), S_OK);  // the last one: nothing moves, the array stays
  list->GetData(&after);
  EXPECT_EQ(before, after);
  // Point 0 was added with i = 0, so all four of its fields are 0.
  EXPECT_EQ(point_at(list.get(), 0), (point_values{0, 0, 0, 0}));
}

TEST_F(SigComPoints, GrowsPastManyDoublings) {
  auto list = new_points();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(list->Add(i, -i, i / 2.0, i), S_OK);
  LONG count = 0;
  list->get_Count(&count);
  EXPECT_EQ(count, 1000);
  ULONG_PTR data = 0;
  list->GetData(&data);
  // GetData's value is read as the address of contiguous SignaturePoint records in this process.
  // It stays usable only while the list lives and is not changed.
  const auto* records = reinterpret_cast<const SignaturePoint*>(data);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(records[i].x, i);
  EXPECT_EQ(records[999].t, 999);
}

TEST_F(SigComPoints, SetDataCopiesAnArrayAndEmptiesOnZero) {
  auto source = new_points();
  for (int i = 0; i < 5; ++i) source->Add(i + 0.25, i + 0.5, i + 0.75, i);
  ULONG_PTR data = 0;
  LONG count = 0;
  source->GetData(&data);
  source->get_Count(&count);

  auto copy = new_points();
  copy->Add(99, 99, 99, 99);
  EXPECT_EQ(copy->SetData(data, count), S_OK);
  LONG copied = 0;
  copy->get_Count(&copied);
  ASSERT_EQ(copied, 5);
  // The copy's earlier point 99 is gone, so SetData replaces the contents rather than appending to
  // them.
  for (LONG i = 0; i < 5; ++i) EXPECT_EQ(point_at(copy.get(), i), point_at(source.get(), i));

  // A list given its own array keeps its points: the old array is freed only after the copy.
  ULONG_PTR own = 0;
  copy->GetData(&own);
  EXPECT_EQ(copy->SetData(own, 5), S_OK);
  EXPECT_EQ(point_at(copy.get(), 4), point_at(source.get(), 4));

  // A null address is refused and changes nothing; so is a count past the list's limit.
  EXPECT_EQ(copy->SetData(0, 3), E_POINTER);
  // 33554433 is one past the 33,554,432 points a list may hold.
  EXPECT_EQ(copy->SetData(own, 33554433), E_OUTOFMEMORY);
  copy->get_Count(&copied);
  EXPECT_EQ(copied, 5);

  // A count of 0 or a negative one empties the list, and GetData then answers 0 instead of an old
  // address.
  for (LONG empty_count : {0, -4}) {
    EXPECT_EQ(copy->SetData(data, empty_count), S_OK);
    ULONG_PTR now = 1;
    copy->GetData(&now);
    copy->get_Count(&copied);
    EXPECT_EQ(now, 0u);
    EXPECT_EQ(copied, 0);
  }

  EXPECT_EQ(source->Clear(), S_OK);
  source->GetData(&data);
  source->get_Count(&count);
  EXPECT_EQ(data, 0u);
  EXPECT_EQ(count, 0);
}

TEST_F(SigComPoints, AnswersOnlyItsInterfaces) {
  auto list = new_points();
  for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_ISignaturePoints}) {
    com_ptr<IUnknown> answer;
    EXPECT_EQ(list->QueryInterface(*iid, answer.put_void()), S_OK);
  }
  void* none = reinterpret_cast<void*>(1);
  // A refused interface sets the output to null, overwriting the non-null value placed there
  // beforehand.
  EXPECT_EQ(list->QueryInterface(IID_ISignatureUtilsLib, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(list->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
}

}  // namespace
