// HRESULT values that the signature utilities raise. The standard codes are defined only when
// no COM header has defined them already, so both can be included in either order.
#ifndef VTPAD_SIGUTILS_DATA_HRESULTS_H
#define VTPAD_SIGUTILS_DATA_HRESULTS_H

#include "win_types.h"

#ifndef S_OK
#define S_OK ((HRESULT)0L)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005L)
#endif
#ifndef E_POINTER
#define E_POINTER ((HRESULT)0x80004003L)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057L)
#endif
#ifndef E_UNEXPECTED
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#endif

// The library's own codes carry the customer bit but not the severity bit: a FAILED() test
// reads them as success, so every caller compares them explicitly.
inline constexpr HRESULT VTSIG_NO_POINTS = 0x20000001;
inline constexpr HRESULT VTSIG_PROPERTY_NOT_POSITIVE = 0x20000002;
inline constexpr HRESULT VTSIG_INDEX_OUT_OF_RANGE = 0x20000003;

#endif
