// Compiled with -fno-rtti (see CMakeLists.txt): nothing here may rely on C++ type information.
#include "list_without_type_information.h"

#include <utility>

#include "data/hresults.h"

namespace {

// An ISignaturePoints kept in a std::vector, standing in for a list of another implementation. The
// IDispatch methods, RemoveAt, SetSignaturePoint and SetData all answer E_NOTIMPL, so only Add,
// Clear, Count, GetSignaturePoint and GetData do anything.
class PointList final : public ISignaturePoints {
 public:
  PointList(std::vector<SignaturePoint> points, LONG claimed_count, int* point_reads)
      : points_(std::move(points)), claimed_count_(claimed_count), point_reads_(point_reads) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ISignaturePoints) {
      *ppv = static_cast<ISignaturePoints*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at 0, so the reference taken in NewListWithoutTypeInformation is the first
  // one. When Release brings the count back to 0, the object deletes itself.
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG refs = --refs_;
    if (refs == 0) delete this;
    return refs;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT Add(double x, double y, double p, LONG t) override {
    // Each record added here gets 0 as its fifth field.
    points_.push_back({x, y, p, t, 0});
    return S_OK;
  }
  HRESULT RemoveAt(LONG) override { return E_NOTIMPL; }
  HRESULT Clear() override {
    points_.clear();
    return S_OK;
  }
  // The default claimed_count of -1 lets Count answer the vector's size. A claim of 0 or more is
  // answered as given, so a list of 5 points with a claim of 8 reports 8.
  HRESULT get_Count(LONG* count) override {
    *count = claimed_count_ >= 0 ? claimed_count_ : static_cast<LONG>(points_.size());
    return S_OK;
  }
  HRESULT GetSignaturePoint(double* x, double* y, double* p, LONG* t, LONG i) override {
    // The read is counted before the index is checked, so reads that fail are counted as well.
    if (point_reads_ != nullptr) ++*point_reads_;
    // As a list of this library answers an index it does not hold: a code without the severity bit.
    if (i < 0 || static_cast<std::size_t>(i) >= points_.size()) return VTSIG_INDEX_OUT_OF_RANGE;
    const SignaturePoint& point = points_[static_cast<std::size_t>(i)];
    *x = point.x;
    *y = point.y;
    *p = point.p;
    *t = point.t;
    return S_OK;
  }
  HRESULT SetSignaturePoint(double, double, double, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT GetData(ULONG_PTR* data) override {
    *data = 0xDEADBEEF;
    return S_OK;
  }
  HRESULT SetData(ULONG_PTR, LONG) override { return E_NOTIMPL; }

 private:
  ULONG refs_ = 0;
  std::vector<SignaturePoint> points_;
  LONG claimed_count_;
  int* point_reads_;
};

}  // namespace

void ListWithoutTypeInformationRelease::operator()(ISignaturePoints* list) const { list->Release(); }

ListWithoutTypeInformation NewListWithoutTypeInformation(std::vector<SignaturePoint> points, LONG claimed_count,
                                                         int* point_reads) {
  ISignaturePoints* list = new PointList(std::move(points), claimed_count, point_reads);
  // This single AddRef is the reference that the returned unique_ptr gives back through
  // ListWithoutTypeInformationRelease.
  list->AddRef();
  return ListWithoutTypeInformation(list);
}
