// The library loaded and registered as a caller finds it: in a registry of its own, by class
// identifier.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "com/signature_com_interfaces.h"
#include "data/signature_point.h"

// Holds one reference.
template <class T>
class com_ptr {
 public:
  com_ptr() = default;
  explicit com_ptr(T* p) : p_(p) {}
  com_ptr(const com_ptr&) = delete;
  com_ptr& operator=(const com_ptr&) = delete;
  com_ptr(com_ptr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~com_ptr() { reset(); }
  void reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// A VARIANT that frees what it holds.
struct variant_holder {
  VARIANT v;
  variant_holder() { VariantInit(&v); }
  ~variant_holder() { VariantClear(&v); }
  variant_holder(const variant_holder&) = delete;
  variant_holder& operator=(const variant_holder&) = delete;
  std::vector<BYTE> bytes() const;
};

// A VT_ARRAY | VT_UI1 VARIANT with these bytes.
void make_byte_variant(VARIANT* v, const std::vector<BYTE>& bytes);

struct bstr_holder {
  BSTR b = nullptr;
  bstr_holder() = default;
  explicit bstr_holder(const char16_t* text) : b(SysAllocString(text)) {}
  ~bstr_holder() { SysFreeString(b); }
  bstr_holder(const bstr_holder&) = delete;
  bstr_holder& operator=(const bstr_holder&) = delete;
};

struct library_entries {
  HRESULT (*register_server)() = nullptr;
  HRESULT (*unregister_server)() = nullptr;
  HRESULT (*can_unload_now)() = nullptr;
  HRESULT (*get_class_object)(REFCLSID, REFIID, void**) = nullptr;
};

// The library's entry points, loaded once; and its path next to the test program.
const library_entries& library();
std::filesystem::path library_path();

class SigComTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  static com_ptr<ISignaturePoints> new_points();
  static com_ptr<ISignatureUtilsLib> new_utils();
  // A utilities object with the properties a pad of the given size sets, and its point list
  // filled with the points.
  static com_ptr<ISignatureUtilsLib> utils_with(const std::vector<SignaturePoint>& points);
  static std::vector<SignaturePoint> points_of(ISignatureUtilsLib* utils);
  static std::vector<SignaturePoint> sample_points();

  static std::filesystem::path registry_folder_;
};
