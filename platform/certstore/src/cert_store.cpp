// Stores and certificate contexts over folders of PEM files. A store reads its folder once,
// when it is opened; a context points into that snapshot.
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "pem_blocks.hpp"
#include "store_folder.hpp"
#include "system_files.h"
#include "win_certstore.h"
#include "win_last_error.h"

namespace {

// The high 16 bits of the open flags hold the store location, which CertOpenStore compares against
// the current-user location.
constexpr DWORD location_mask = 0xFFFF0000u;
// The size of a SHA-1 digest in bytes, and the only property size that
// CertGetCertificateContextProperty reports.
constexpr DWORD sha1_size = 20;

// One certificate of the snapshot. The entries vector never grows or shrinks after open, so the
// indexes and der pointers held by live contexts stay valid; a delete only sets the deleted flag.
struct certificate_entry {
  std::filesystem::path file;
  std::vector<uint8_t> der;
  bool deleted = false;
};

struct store_object {
  std::vector<certificate_entry> entries;
  // The open handle and every live context hold the store.
  int references = 1;
};

// Each context has its own count. Its store and index let enumeration resume after it and let
// deletion find its entry.
struct context_object {
  CERT_CONTEXT context;  // first, so that a PCCERT_CONTEXT is a context_object
  store_object* store;
  std::size_t index;
  int references;
};

// This cast is valid only for contexts made by CertEnumCertificatesInStore, because it relies on
// context being the first member.
context_object* object_of(PCCERT_CONTEXT context) {
  return reinterpret_cast<context_object*>(const_cast<CERT_CONTEXT*>(context));
}

void release(store_object* store) {
  if (--store->references == 0) delete store;
}

// Reads the whole file as bytes. It returns false when the file cannot be opened or the read fails
// badly.
bool read_file(const std::filesystem::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  text = bytes.str();
  return !in.bad();
}

// Takes only regular files whose names do not start with a dot, sorted by path, so every open of
// the same folder enumerates in the same order. A folder that cannot be listed, or a file that
// cannot be read, gives fewer entries rather than an error.
std::vector<certificate_entry> load_folder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = item.path().filename().string();
    if (name.empty() || name.front() == '.' || !item.is_regular_file(ec)) continue;
    files.push_back(item.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<certificate_entry> entries;
  for (const auto& file : files) {
    std::string text;
    if (!read_file(file, text)) continue;
    for (auto& block : vtpad_certstore::find_certificate_blocks(text)) entries.push_back({file, std::move(block.der)});
  }
  return entries;
}

// Cuts the entry's block out of its file; the file goes when only blanks would be left.
bool remove_from_file(const certificate_entry& entry) {
  std::string text;
  if (!read_file(entry.file, text)) return false;
  const auto blocks = vtpad_certstore::find_certificate_blocks(text);
  // The block is matched by its DER bytes, not its position, so it is found even if the file
  // changed since the snapshot. When a file holds identical copies, the first copy goes.
  const auto block = std::find_if(blocks.begin(), blocks.end(), [&](const auto& b) { return b.der == entry.der; });
  if (block == blocks.end()) return false;
  text.erase(block->begin, block->end - block->begin);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    std::error_code ec;
    return std::filesystem::remove(entry.file, ec);
  }
  return vtpad_files::replace_file(entry.file, text, 0644);
}

}  // namespace

extern "C" {

// Only the system provider at the current-user location is served. The name picks the folder, and
// a missing folder is created unless CERT_STORE_OPEN_EXISTING_FLAG is set.
HCERTSTORE CertOpenStore(const char* provider, DWORD, void*, DWORD flags, const void* para) {
  if (provider != CERT_STORE_PROV_SYSTEM_W || (flags & location_mask) != CERT_SYSTEM_STORE_CURRENT_USER) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
  }
  const auto* name = static_cast<const wchar_t*>(para);
  const auto folder = name == nullptr ? std::nullopt : vtpad_certstore::store_folder(name);
  if (!folder) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(*folder, ec)) {
    if (flags & CERT_STORE_OPEN_EXISTING_FLAG) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    if (!std::filesystem::create_directories(*folder, ec)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  // The snapshot is read here, once. The new store's single reference belongs to the returned
  // handle.
  auto* store = new (std::nothrow) store_object{load_folder(*folder)};
  if (store == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return store;
}

// Only the handle's reference is dropped; contexts still held keep the store alive.
BOOL CertCloseStore(HCERTSTORE store, DWORD) {
  if (store != nullptr) release(static_cast<store_object*>(store));
  return TRUE;
}

PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE handle, PCCERT_CONTEXT previous) {
  auto* store = static_cast<store_object*>(handle);
  // Enumeration resumes at the index after the previous context in the store passed as handle.
  std::size_t index = previous == nullptr ? 0 : object_of(previous)->index + 1;
  context_object* next = nullptr;
  DWORD failure = ERROR_SUCCESS;
  if (store == nullptr) {
    failure = ERROR_INVALID_PARAMETER;
  } else {
    while (index < store->entries.size() && store->entries[index].deleted) ++index;
    if (index < store->entries.size()) {
      certificate_entry& entry = store->entries[index];
      next = new (std::nothrow) context_object{
          {X509_ASN_ENCODING, entry.der.data(), static_cast<DWORD>(entry.der.size()), nullptr, store}, store, index, 1};
      // Every context holds one store reference, which CertFreeCertificateContext gives back.
      if (next != nullptr) ++store->references;
      failure = next == nullptr ? ERROR_NOT_ENOUGH_MEMORY : ERROR_SUCCESS;
    } else {
      // At the end, previous is still freed and null is returned with CRYPT_E_NOT_FOUND.
      failure = CRYPT_E_NOT_FOUND;
    }
  }
  // Freed last: it may hold the store's last reference.
  CertFreeCertificateContext(previous);
  if (next == nullptr) {
    SetLastError(failure);
    return nullptr;
  }
  return &next->context;
}

// SHA-1 is the only property served, and it is computed from the DER bytes on each call. A null
// data pointer asks for the size, and a buffer below 20 bytes gets the size back with
// ERROR_MORE_DATA.
BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD property, void* data, DWORD* size) {
  if (context == nullptr || size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (property != CERT_SHA1_HASH_PROP_ID) {
    SetLastError(CRYPT_E_NOT_FOUND);
    return FALSE;
  }
  if (data == nullptr) {
    *size = sha1_size;
    return TRUE;
  }
  if (*size < sha1_size) {
    *size = sha1_size;
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  unsigned int length = 0;
  if (EVP_Digest(context->pbCertEncoded, context->cbCertEncoded, static_cast<unsigned char*>(data), &length,
                 EVP_sha1(), nullptr) != 1) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  *size = length;
  return TRUE;
}

// The same object is returned, so each duplicate must be freed on its own.
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context) {
  if (context != nullptr) ++object_of(context)->references;
  return context;
}

// The context is freed whether or not the delete succeeds. A second delete of the same entry,
// through another context, gets CRYPT_E_NOT_FOUND. If the file cannot be changed, the entry stays
// enumerable.
BOOL CertDeleteCertificateFromStore(PCCERT_CONTEXT context) {
  if (context == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  context_object* object = object_of(context);
  certificate_entry& entry = object->store->entries[object->index];
  DWORD failure = ERROR_SUCCESS;
  if (entry.deleted)
    failure = CRYPT_E_NOT_FOUND;
  else if (remove_from_file(entry))
    entry.deleted = true;
  else
    failure = ERROR_ACCESS_DENIED;
  CertFreeCertificateContext(context);
  if (failure != ERROR_SUCCESS) SetLastError(failure);
  return failure == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT context) {
  if (context == nullptr) return TRUE;
  context_object* object = object_of(context);
  // Freeing the last reference to a context drops its store reference, which may delete the store.
  if (--object->references == 0) {
    release(object->store);
    delete object;
  }
  return TRUE;
}

}  // extern "C"
