/* The user-interface language and the conversions to and from the ANSI code page.
   The ANSI code page of this build is the locale's encoding, UTF-8; 1252 is known too. */
#pragma once

#include "win_types.h"

typedef uint16_t LANGID;
typedef uint32_t UINT;

#ifndef CP_ACP
#define CP_ACP 0
#define CP_UTF8 65001
#endif
#ifndef WC_NO_BEST_FIT_CHARS
#define WC_NO_BEST_FIT_CHARS 0x00000400
#endif

/* 0x0407 (German) when LC_ALL, else LC_MESSAGES, else LANG starts with "de"; else 0x0409. */
LANGID GetUserDefaultUILanguage();

/* Windows semantics: a size of 0 asks for the size needed; a too-small buffer fails with
   ERROR_INSUFFICIENT_BUFFER. Characters without a form in the code page become the default
   character ('?' unless one is given). */
int WideCharToMultiByte(UINT code_page, DWORD flags, const wchar_t* wide, int wide_length, char* multi,
                        int multi_length, const char* default_char, BOOL* used_default_char);
/* Invalid sequences become U+FFFD. */
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* multi, int multi_length, wchar_t* wide,
                        int wide_length);
