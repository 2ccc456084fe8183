/*
 * Opens the current user's root store, walks through every certificate in it and deletes each one
 * whose SHA-1 thumbprint text matches the given one, so duplicates are removed as well.
 */
#include "pcprep/old_ca_certificate.hpp"

#include <algorithm>
#include <span>

#include <boost/algorithm/string/predicate.hpp>

#include "pcprep/thumbprint_text.hpp"
#include "protocol/trace.hpp"
#include "win_certstore.h"

namespace websocket::applications::vtpadserver {

namespace {

std::string thumbprint_of(PCCERT_CONTEXT context) {
  BYTE hash[20];
  DWORD size = sizeof hash;
  // A hash that cannot be read gives an empty thumbprint, which matches only an empty argument.
  if (!CertGetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID, hash, &size)) return {};
  return thumbprint_text(std::span<const uint8_t>(hash, std::min<std::size_t>(size, sizeof hash)));
}

}  // namespace

void remove_old_ca_certificate(const std::string& thumbprint) {
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, nullptr,
                                   CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG, L"ROOT");
  if (store == nullptr) {
    utilities::trace(L"remove_old_ca_certificate: the root store cannot be opened");
    return;
  }
  PCCERT_CONTEXT context = nullptr;
  // The enumeration frees the context it is passed back, so feeding it the previous result on each
  // round leaks nothing.
  while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
    if (!boost::algorithm::iequals(thumbprint_of(context), thumbprint)) continue;
    // The deletion frees the context it is given; the enumeration goes on with its own.
    CertDeleteCertificateFromStore(CertDuplicateCertificateContext(context));
  }
  CertCloseStore(store, 0);
}

}  // namespace websocket::applications::vtpadserver
