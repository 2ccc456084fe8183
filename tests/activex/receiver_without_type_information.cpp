// Compiled with -fno-rtti (see CMakeLists.txt): nothing here may rely on C++ type information.
#include "receiver_without_type_information.hpp"

#include <atomic>
#include <utility>

namespace activex_test {
namespace {

// A COM object whose count starts at zero. The creating function adds the first reference.
class Receiver final : public IDispatch {
 public:
  explicit Receiver(std::function<void(IDispatch* event)> received) : received_(std::move(received)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // Also answering for the control's event interface lets the same object serve as a sink.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID__IVTPadActiveXServerEvents) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    // The count after the decrement is read once. The object deletes itself when it reaches zero
    // and never touches its members afterwards.
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* params, VARIANTARG*, EXCEPINFO*, UINT*) override {
    // Exactly one argument holding an event object is required; anything else is refused before
    // the callback runs. The callback gets the pointer without an added reference.
    if (params == nullptr || params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH) return DISP_E_BADPARAMCOUNT;
    received_(params->rgvarg[0].pdispVal);
    return S_OK;
  }

 private:
  std::function<void(IDispatch* event)> received_;
  std::atomic<ULONG> references_{0};
};

}  // namespace

void ReceiverWithoutTypeInformationRelease::operator()(IDispatch* receiver) const { receiver->Release(); }

ReceiverWithoutTypeInformation NewReceiverWithoutTypeInformation(std::function<void(IDispatch* event)> received) {
  IDispatch* receiver = new Receiver(std::move(received));
  // The count starts at zero, so this AddRef is the single reference that the unique_ptr's deleter
  // later releases.
  receiver->AddRef();
  return ReceiverWithoutTypeInformation(receiver);
}

}  // namespace activex_test
