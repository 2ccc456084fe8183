/* Base64 in both directions (RFC 4648), as the Windows crypto API offers it. */
#pragma once

#include "win_types.h"

#ifndef CRYPT_STRING_BASE64
#define CRYPT_STRING_BASE64 0x00000001
#endif
#ifndef CRYPT_STRING_NOCRLF
#define CRYPT_STRING_NOCRLF 0x40000000
#endif

/* Null `text`: *size becomes the units needed with the zero. Otherwise *size is the buffer's
   capacity on entry and the length without the zero on return. Without CRYPT_STRING_NOCRLF
   lines of 64 characters end in "\r\n". */
BOOL CryptBinaryToStringW(const BYTE* binary, DWORD length, DWORD flags, wchar_t* text, DWORD* size);
/* `length` 0 means zero-terminated. Blanks, tabs and line breaks are skipped; anything else
   outside the alphabet, or padding in the wrong place, fails with ERROR_INVALID_DATA.
   Null `binary`: *size becomes the bytes needed. */
BOOL CryptStringToBinaryW(const wchar_t* text, DWORD length, DWORD flags, BYTE* binary, DWORD* size,
                          DWORD* skip, DWORD* used_flags);
