// The enumerators of the control's connection points and of the sinks connected to one: each
// holds its own copy of what it enumerates, taken when it was made, so a sink that connects or
// disconnects meanwhile does not move it.
#pragma once

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>
#include <vector>

#include "callers_interfaces.h"
#include "win_ocidl.h"

namespace websocket::applications::vtpadserver {

// How the items of one kind are referenced: the enumerator keeps a reference to each of its own
// and gives the caller one with every copy.
struct connection_point_item {
  static void add_ref(IConnectionPoint* item) { item->AddRef(); }
  static void release(IConnectionPoint* item) { item->Release(); }
};
struct connection_item {
  VTPAD_CALLS_CALLERS_INTERFACES static void add_ref(const CONNECTDATA& item) { item.pUnk->AddRef(); }
  VTPAD_CALLS_CALLERS_INTERFACES static void release(const CONNECTDATA& item) { item.pUnk->Release(); }
};

// Its code is the library's: while one lives the library counts it as a lock.
void lock_library_for_enumerator() noexcept;
void unlock_library_for_enumerator() noexcept;

template <class Interface, class Item, class Policy, const IID& InterfaceId>
class snapshot_enumerator final : public Interface {
 public:
  // Takes the caller's references to the items over.
  explicit snapshot_enumerator(std::vector<Item> items, std::size_t position = 0)
      : items_(std::move(items)), position_(position) {
    lock_library_for_enumerator();
  }
  ~snapshot_enumerator() {
    for (const Item& item : items_) Policy::release(item);
    unlock_library_for_enumerator();
  }
  snapshot_enumerator(const snapshot_enumerator&) = delete;
  snapshot_enumerator& operator=(const snapshot_enumerator&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == InterfaceId) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return references_.fetch_add(1) + 1; }
  ULONG Release() override {
    const ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

  HRESULT Next(ULONG count, Item* out, ULONG* fetched) override {
    if (fetched != nullptr) *fetched = 0;
    if (out == nullptr) return E_POINTER;
    if (count > 1 && fetched == nullptr) return E_POINTER;  // the caller could not tell how many came
    ULONG given = 0;
    for (; given < count && position_ < items_.size(); ++given, ++position_) {
      out[given] = items_[position_];
      Policy::add_ref(out[given]);
    }
    if (fetched != nullptr) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    const std::size_t left = items_.size() - position_;
    position_ += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(Interface** ppEnum) override {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = nullptr;
    std::vector<Item> copy;
    try {
      copy = items_;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    for (const Item& item : copy) Policy::add_ref(item);
    return adopt(std::move(copy), position_, ppEnum);
  }

  // A new enumerator that takes over the caller's references to the items, with one reference
  // for the caller; without memory the references are released.
  static HRESULT adopt(std::vector<Item> items, std::size_t position, Interface** ppEnum) {
    *ppEnum = nullptr;
    auto* enumerator = new (std::nothrow) snapshot_enumerator(std::move(items), position);
    if (enumerator == nullptr) {
      for (const Item& item : items) Policy::release(item);
      return E_OUTOFMEMORY;
    }
    enumerator->AddRef();
    *ppEnum = enumerator;
    return S_OK;
  }

 private:
  std::atomic<ULONG> references_{0};
  std::vector<Item> items_;
  std::size_t position_;
};

using connection_point_enumerator =
    snapshot_enumerator<IEnumConnectionPoints, IConnectionPoint*, connection_point_item, IID_IEnumConnectionPoints>;
using connection_enumerator = snapshot_enumerator<IEnumConnections, CONNECTDATA, connection_item, IID_IEnumConnections>;

}  // namespace websocket::applications::vtpadserver
