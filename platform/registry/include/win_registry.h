/* The registry as the system's code calls it, kept in files under
   $VTPAD_REGISTRY_DIR, else $XDG_CONFIG_HOME/vtpad/registry, else ~/.config/vtpad/registry.
   Only what callers use: open, create, query, set, delete value, delete key or tree, enumerate
   subkeys, close. Key and value names are compared without regard to ASCII case; a name with a
   unit beyond U+10FFFF is refused with ERROR_INVALID_PARAMETER. REG_SZ data is UTF-16LE with
   its terminating NUL, as on Windows. Every change is written atomically and serialised across
   processes with a lock file; reading needs only read access, so a store on a read-only disk
   is read as any other, and a change it cannot take fails with the disk's error
   (ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT, ERROR_DISK_FULL or ERROR_CANTWRITE). A store
   that cannot be read, or is damaged or cut short, fails every call (ERROR_ACCESS_DENIED,
   ERROR_CANTREAD, ERROR_BADDB) and is never rewritten. HKEY_CLASSES_ROOT is a hive of its own
   here: class lookup reads HKEY_CURRENT_USER\Software\Classes first, then HKEY_CLASSES_ROOT. */
#pragma once

#include <stdint.h>

#include "win_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HKEY__* HKEY;
typedef int32_t LSTATUS;
typedef uint32_t REGSAM;

#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0L
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2L
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5L
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6L
#endif
#ifndef ERROR_NOT_ENOUGH_MEMORY
#define ERROR_NOT_ENOUGH_MEMORY 8L
#endif
#ifndef ERROR_WRITE_PROTECT
#define ERROR_WRITE_PROTECT 19L
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_DISK_FULL
#define ERROR_DISK_FULL 112L
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif
#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259L
#endif
#ifndef ERROR_BADDB
#define ERROR_BADDB 1009L
#endif
#ifndef ERROR_CANTREAD
#define ERROR_CANTREAD 1012L
#endif
#ifndef ERROR_CANTWRITE
#define ERROR_CANTWRITE 1013L
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif

/* A null or empty subkey opens a new handle to the same key (how a handle is duplicated). */
LSTATUS RegOpenKeyExW(HKEY key, const wchar_t* subkey, DWORD options, REGSAM desired, HKEY* result);
/* Creates every missing key on the path. */
LSTATUS RegCreateKeyExW(HKEY key, const wchar_t* subkey, DWORD reserved, wchar_t* key_class, DWORD options,
                        REGSAM desired, void* security, HKEY* result, DWORD* disposition);
LSTATUS RegCloseKey(HKEY key);
/* A null or empty name is the key's default value. With null data only the type and size are
   reported; a buffer too small gives ERROR_MORE_DATA and the size needed. */
LSTATUS RegQueryValueExW(HKEY key, const wchar_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LSTATUS RegSetValueExW(HKEY key, const wchar_t* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegDeleteValueW(HKEY key, const wchar_t* name);
/* Deletes a key that has no subkeys. */
LSTATUS RegDeleteKeyW(HKEY key, const wchar_t* subkey);
/* Deletes the subkey with everything below it; a null subkey empties the key itself. */
LSTATUS RegDeleteTreeW(HKEY key, const wchar_t* subkey);
/* Name of the index-th subkey in name order; size in characters, zero included on input,
   without it on output. */
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* size, DWORD* reserved, wchar_t* key_class,
                      DWORD* class_size, void* last_write_time);

#ifdef __cplusplus
}
#endif
