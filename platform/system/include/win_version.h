/* The version record of a module file. Each module built here carries one in
   its ".vtpad_version" section (see the vtpad_version_record target). */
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

/* Size of the record, 0 (with the last error set) when the file has none. */
DWORD GetFileVersionInfoSizeW(const wchar_t* filename, DWORD* handle);
BOOL GetFileVersionInfoW(const wchar_t* filename, DWORD handle, DWORD length, void* data);
/* Only the root block "\\" (the fixed file information) is known. */
BOOL VerQueryValueW(const void* block, const wchar_t* sub_block, void** buffer, UINT* length);
