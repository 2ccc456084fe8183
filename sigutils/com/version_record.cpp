// The library's version record, read by GetFileVersionInfoW from the module file: version
// 8.4.1.2 and the texts that name the file and the product, in US English (0x0409) and
// Unicode (code page 1200).
#include "win_version.h"

namespace {

constexpr VS_FIXEDFILEINFO kFixedRecord = {
    VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION,
    (8u << 16) | 4u,  (1u << 16) | 2u,
    (8u << 16) | 4u,  (1u << 16) | 2u,
    0x3Fu,            0u,
    0u,               2u,  // VFT_DLL
    0u,               0u,
    0u};

constexpr DWORD kUsEnglishUnicode = (1200u << 16) | 0x0409u;

[[gnu::used, gnu::section(".vtpad_version")]] constexpr auto kVersionRecord =
    MakeVersionRecord(kFixedRecord, kUsEnglishUnicode,
                      L"FileVersion\0" L"8.4.1.2\0"
                      L"ProductVersion\0" L"8.4.1.2\0"
                      L"FileDescription\0" L"Vantorel Signature Utilities (x86)\0"
                      L"ProductName\0" L"Vantorel Signature COM Library\0"
                      L"InternalName\0" L"vantoSignatureUtils\0");

}  // namespace
