// Every COM method runs its body through ComCall: errors inside are exceptions, and what leaves
// the library is only the HRESULT.
#ifndef VTPAD_SIGUTILS_COM_COM_CALL_H
#define VTPAD_SIGUTILS_COM_COM_CALL_H

#include <new>

#include "data/vt_error.h"
#include "win_com.h"

template <class Body>
HRESULT ComCall(Body&& body) noexcept {
  try {
    return body();
  } catch (const CVTError& error) {
    return error.GetHResult();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// Throws the HRESULT of a failed COM call as the library's error.
inline void ThrowIfFailed(HRESULT hr) {
  if (FAILED(hr)) throw CVTError(hr);
}

// Lets a std::unique_ptr hold one reference to an interface.
struct ReleaseInterface {
  void operator()(IUnknown* pUnknown) const noexcept { pUnknown->Release(); }
};

#endif
