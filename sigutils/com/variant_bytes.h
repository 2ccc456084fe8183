// Byte sequences cross the interface as VARIANTs holding one-dimensional byte arrays.
#ifndef VTPAD_SIGUTILS_COM_VARIANT_BYTES_H
#define VTPAD_SIGUTILS_COM_VARIANT_BYTES_H

#include "data/byte_buffer.h"
#include "win_oleauto.h"

// The bytes of a byte array held directly, by reference, or in a referenced VARIANT, into an
// empty buffer. E_INVALIDARG for anything else or a null array; E_OUTOFMEMORY for an empty
// array or no memory. The array stays the caller's.
HRESULT VariantToBytes(const VARIANT& vaBytes, CByteBuffer* pBytes);

// A new VT_ARRAY | VT_UI1 VARIANT with the bytes (lower bound 0). The VARIANT's previous content
// is not freed: it is an output. E_OUTOFMEMORY, leaving VT_EMPTY, when the buffer is empty or
// no array can be made.
HRESULT BytesToVariant(VARIANT* pvaBytes, const CByteBuffer& bytes);

#endif
