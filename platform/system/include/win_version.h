/* The version record of a module file. Each module built here carries one in
   its ".vtpad_version" section (see the vtpad_version_record target): the fixed
   record, optionally followed by its version texts (VS_VERSION_RECORD below). */
#pragma once

#include "win_types.h"

typedef uint32_t UINT;

#ifndef VS_FFI_SIGNATURE
#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#endif

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

/* A record with version texts: the fixed record, the mark VS_TEXTS_SIGNATURE
   (whatever a build pads a record with is not taken for texts), the one
   translation (language in the low word, code page in the high word) and the
   texts as name, value, name, value, ..., each ending in a NUL, the list ending
   in an empty name. */
#define VS_TEXTS_SIGNATURE 0x54584554u /* "TEXT" */
#ifdef __cplusplus
#include <cstddef>

template <std::size_t N>
struct VS_VERSION_RECORD {
  VS_FIXEDFILEINFO fixed;
  DWORD signature;
  DWORD translation;
  wchar_t texts[N];
};

/* The record of `fixed` and `texts` (a literal "Name\0Value\0...", whose own
   closing NUL is the empty name that ends the list). */
template <std::size_t N>
constexpr VS_VERSION_RECORD<N> MakeVersionRecord(const VS_FIXEDFILEINFO& fixed, DWORD translation,
                                                 const wchar_t (&texts)[N]) {
  VS_VERSION_RECORD<N> record{fixed, VS_TEXTS_SIGNATURE, translation, {}};
  for (std::size_t i = 0; i < N; ++i) record.texts[i] = texts[i];
  return record;
}
#endif

/* Size of the record, 0 (with the last error set) when the file has none. */
DWORD GetFileVersionInfoSizeW(const wchar_t* filename, DWORD* handle);
BOOL GetFileVersionInfoW(const wchar_t* filename, DWORD handle, DWORD length, void* data);
/* Known sub-blocks: the root "\\" (the fixed file information), and for a record
   with texts "\\VarFileInfo\\Translation" (one DWORD, length 4 bytes) and
   "\\StringFileInfo\\llllcccc\\Name" (language and code page in hexadecimal;
   the value's characters, length counted with its NUL). Names in any case. */
BOOL VerQueryValueW(const void* block, const wchar_t* sub_block, void** buffer, UINT* length);
