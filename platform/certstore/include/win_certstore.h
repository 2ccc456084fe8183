/* The user's system certificate stores as the system's code calls them: each store is a folder
   of PEM files, $VTPAD_REGISTRY_DIR/certificates/<STORE> when that variable is set (tests),
   else $XDG_CONFIG_HOME/vtpad/certificates/<STORE>, else ~/.config/vtpad/certificates/<STORE>,
   the store name in upper case ("ROOT"). Every certificate block of every file in the folder is
   one certificate of the store, in file-name order. Only what callers use: open a system store
   of the current user, enumerate, read the SHA-1 hash, duplicate, delete, free, close. Deleting
   cuts the certificate's block out of its file (the file goes when nothing else is left in it).
   A store and its contexts are used by one thread at a time. */
#pragma once

#include "win_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* HCERTSTORE;

typedef struct _CERT_CONTEXT {
  DWORD dwCertEncodingType;
  BYTE* pbCertEncoded; /* DER */
  DWORD cbCertEncoded;
  void* pCertInfo; /* not provided */
  HCERTSTORE hCertStore;
} CERT_CONTEXT;
typedef const CERT_CONTEXT* PCCERT_CONTEXT;

#define CERT_STORE_PROV_SYSTEM_W ((const char*)(uintptr_t)10)
#define CERT_SYSTEM_STORE_CURRENT_USER 0x00010000u
#define CERT_STORE_OPEN_EXISTING_FLAG 0x00004000u
#define CERT_SHA1_HASH_PROP_ID 3u
#define X509_ASN_ENCODING 0x00000001u
#define PKCS_7_ASN_ENCODING 0x00010000u

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif
#ifndef CRYPT_E_NOT_FOUND
#define CRYPT_E_NOT_FOUND ((DWORD)0x80092004u)
#endif
#ifndef ERROR_CALL_NOT_IMPLEMENTED
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#endif

/* `para` names the store (const wchar_t*). With CERT_STORE_OPEN_EXISTING_FLAG a store that does
   not exist fails with ERROR_FILE_NOT_FOUND; without it the folder is made. */
HCERTSTORE CertOpenStore(const char* provider, DWORD encoding, void* crypt_provider, DWORD flags, const void* para);
/* The store stays alive until its last context is freed. */
BOOL CertCloseStore(HCERTSTORE store, DWORD flags);
/* Frees `previous`; null at the end, with CRYPT_E_NOT_FOUND as last error. */
PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous);
/* Null `data`: *size becomes the bytes needed. */
BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD property, void* data, DWORD* size);
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context);
/* Frees the context whether or not the deletion succeeds. */
BOOL CertDeleteCertificateFromStore(PCCERT_CONTEXT context);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT context);

#ifdef __cplusplus
}
#endif
