// The library's file version record, 8.4.1.2, read by GetFileVersionInfoW from the module file.
// Its version block names the file "Vantorel Signature Utilities (x86)", the product
// "Vantorel Signature COM Library" and the internal name "vantoSignatureUtils".
#include "win_version.h"

namespace {

[[gnu::used, gnu::section(".vtpad_version")]] const VS_FIXEDFILEINFO kVersionRecord = {
    VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION,
    (8u << 16) | 4u,  (1u << 16) | 2u,
    (8u << 16) | 4u,  (1u << 16) | 2u,
    0x3Fu,            0u,
    0u,               2u,  // VFT_DLL
    0u,               0u,
    0u};

}  // namespace
