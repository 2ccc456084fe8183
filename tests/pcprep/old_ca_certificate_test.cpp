/*
 * Tests remove_old_ca_certificate against the current user's root store, which the sandbox keeps
 * as PEM files under its registry folder, and checks the store calls that this code relies on.
 * SetUp makes the certificates fresh for each test, so their fingerprints differ from run to run
 * and every check compares against the generated PEM, DER or hash. The last test exercises context
 * lifetime directly: enumeration, duplication, deletion through a context after the store handle
 * is closed, and the refusal of a store with no folder or a name containing "../".
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pcprep/old_ca_certificate.hpp"
#include "sandbox.hpp"
#include "win_certstore.h"

namespace {

namespace vt = websocket::applications::vtpadserver;

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

class PcPrepOldCa : public pcprep_test::sandbox {
 protected:
  void SetUp() override {
    sandbox::SetUp();
    old_ = pcprep_test::make_certificate("Old Root");
    other_ = pcprep_test::make_certificate("Other Root");
    third_ = pcprep_test::make_certificate("Third Root");
  }
  // Three distinct self-signed certificates, so one can be removed while the others must stay.
  pcprep_test::test_certificate old_, other_, third_;
};

TEST_F(PcPrepOldCa, RemovesOnlyTheSupersededCertificate) {
  write_file(root_store() / "a-old.pem", old_.pem);
  // A bundle: the old certificate between two others, with a comment that is not ours to drop.
  const std::string bundle_head = "# bundle\n" + other_.pem;
  write_file(root_store() / "b-bundle.pem", bundle_head + old_.pem + third_.pem);
  write_file(root_store() / "c-other.pem", other_.pem);

  // make_certificate gives the fingerprint in upper case, so passing it lowered checks that the
  // match ignores case.
  vt::remove_old_ca_certificate(lower(old_.sha1));

  // A file holding only the old certificate is deleted outright, while the bundle keeps its
  // comment line and the other two certificates in their order.
  EXPECT_FALSE(std::filesystem::exists(root_store() / "a-old.pem"));
  EXPECT_EQ(read_file(root_store() / "b-bundle.pem"), bundle_head + third_.pem);
  EXPECT_EQ(read_file(root_store() / "c-other.pem"), other_.pem);
}

TEST_F(PcPrepOldCa, StoreWithoutItOrWithoutFolderStaysAsItIs) {
  // Runs before any certificate file exists, so the ROOT folder is absent.
  vt::remove_old_ca_certificate(old_.sha1);
  EXPECT_FALSE(std::filesystem::exists(root_store())) << "an existing store is only opened, never made";

  write_file(root_store() / "other.pem", other_.pem);
  vt::remove_old_ca_certificate(old_.sha1);
  // An empty fingerprint must match no certificate at all.
  vt::remove_old_ca_certificate("");
  EXPECT_EQ(read_file(root_store() / "other.pem"), other_.pem);
}

TEST_F(PcPrepOldCa, StoreContextsFollowTheirContract) {
  // Two certificates in one file, so deleting the first has to rewrite the file with only the
  // second.
  write_file(root_store() / "one.pem", old_.pem + other_.pem);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, nullptr,
                                   CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG, L"root");
  ASSERT_NE(store, nullptr);
  PCCERT_CONTEXT first = CertEnumCertificatesInStore(store, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(first->pbCertEncoded, first->pbCertEncoded + first->cbCertEncoded), old_.der);
  DWORD size = 0;
  EXPECT_TRUE(CertGetCertificateContextProperty(first, CERT_SHA1_HASH_PROP_ID, nullptr, &size));
  // The first call passes no buffer and only asks the size, which is 20 bytes for a SHA-1 hash.
  EXPECT_EQ(size, 20u);

  // The store outlives its handle while a context holds it.
  PCCERT_CONTEXT kept = CertDuplicateCertificateContext(first);
  CertCloseStore(store, 0);
  EXPECT_TRUE(CertDeleteCertificateFromStore(kept));
  // A second delete of the same certificate is refused.
  EXPECT_FALSE(CertDeleteCertificateFromStore(CertDuplicateCertificateContext(first))) << "already deleted";
  // Enumeration can still continue from the deleted context through its store and yields the
  // certificate that followed it.
  PCCERT_CONTEXT second = CertEnumCertificatesInStore(first->hCertStore, first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(second->pbCertEncoded, second->pbCertEncoded + second->cbCertEncoded),
            other_.der);
  // After the last certificate, enumeration returns null.
  EXPECT_EQ(CertEnumCertificatesInStore(second->hCertStore, second), nullptr);
  // By now the deletion is already in the file on disk.
  EXPECT_EQ(read_file(root_store() / "one.pem"), other_.pem);

  // With CERT_STORE_OPEN_EXISTING_FLAG, a store that has no folder in the sandbox is not opened.
  EXPECT_EQ(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, nullptr,
                          CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG, L"My"),
            nullptr);
  EXPECT_EQ(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, nullptr, CERT_SYSTEM_STORE_CURRENT_USER, L"../x"), nullptr);
}

}  // namespace
