// The pad's signing certificate, the page's encryption certificate and hash, and SignData
// enciphered for the page: opened again here with the page's key and checked against the pad's
// signature.
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <array>
#include <memory>

#include "pad_fixture.h"

namespace {

// A fresh 2048-bit RSA key with a self-signed certificate valid for one hour, plus the
// certificate's DER bytes. It owns the key and the certificate and frees both on destruction;
// copying is deleted so that each is freed once.
struct page_identity {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  std::vector<uint8_t> der;

  page_identity() {
    key = EVP_RSA_gen(2048);
    cert = X509_new();
    // Version value 2 is X.509 v3, as the field counts from zero.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 42);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Test page"), -1, -1, 0);
    // Issuer equals subject and the certificate is signed with its own key, so it is self-signed.
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    unsigned char* out = nullptr;
    // With *out null, i2d_X509 allocates the buffer; the bytes are copied out before OPENSSL_free
    // releases it.
    const int length = i2d_X509(cert, &out);
    der.assign(out, out + length);
    OPENSSL_free(out);
  }
  ~page_identity() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  page_identity(const page_identity&) = delete;
  page_identity& operator=(const page_identity&) = delete;
};

// The library's size protocol: a call with a null buffer stores the needed size, and a second call
// fills a buffer of that size. The options go unchanged to both calls.
std::vector<uint8_t> read_two_calls(int32_t (*call)(uint8_t*, int32_t*, int32_t), int32_t options) {
  int32_t size = 0;
  EXPECT_EQ(call(nullptr, &size, options), 0);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  EXPECT_EQ(call(bytes.data(), &size, options), 0);
  return bytes;
}

std::vector<uint8_t> sign_data() {
  int32_t size = 0;
  EXPECT_EQ(VTSignatureGetSignData(nullptr, &size), 0);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  EXPECT_EQ(VTSignatureGetSignData(bytes.data(), &size), 0);
  return bytes;
}

// BIO_get_mem_data points into the BIO's own memory, so the bytes are copied before the BIO is
// freed.
std::vector<uint8_t> bio_content(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return std::vector<uint8_t>(data, data + length);
}

class vtpadlib_rsa : public pad_test {
 protected:
  // Each test starts with pad 0 open on a freshly reset simulator.
  void SetUp() override {
    pad_test::SetUp();
    open_pad();
  }

  static void capture_signature() {
    ASSERT_EQ(VTSignatureStart(), 0);
    // Two pressed points and a lift, pressure 0, at times 0, 4 and 8.
    const std::array<vtpadsim_pen_point, 3> stroke{pen_at(100, 200, 300, 0), pen_at(200, 220, 300, 4), pen_at(200, 220, 0, 8)};
    ASSERT_EQ(vtpadsim_inject_pen(stroke.data(), 3), 0);
    ASSERT_EQ(VTSignatureConfirm(), 0);
  }
};

TEST_F(vtpadlib_rsa, signing_certificate_is_made_once_and_given_as_der_or_pem) {
  const auto der = read_two_calls(VTRSASaveSigningCertAsStream, 0);
  const unsigned char* cursor = der.data();
  X509* cert = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
  ASSERT_NE(cert, nullptr);
  // The certificate names itself as issuer.
  EXPECT_EQ(X509_check_issued(cert, cert), X509_V_OK) << "self-signed";
  X509_free(cert);
  // A second read must match byte for byte, so the key pair is not made again between calls.
  EXPECT_EQ(read_two_calls(VTRSASaveSigningCertAsStream, 0), der) << "the same key pair every time";
  const auto pem = read_two_calls(VTRSASaveSigningCertAsStream, 1);
  // Option 1 gives PEM; 27 characters is the length of the header line.
  EXPECT_EQ(std::string(pem.begin(), pem.begin() + 27), "-----BEGIN CERTIFICATE-----");
  int32_t size = 0;
  EXPECT_EQ(VTRSASaveSigningCertAsStream(nullptr, &size, 2), -3);
}

TEST_F(vtpadlib_rsa, certificate_and_hash_are_checked) {
  page_identity page;
  const std::array<uint8_t, 32> hash{};
  EXPECT_EQ(VTRSASetEncryptionCert(nullptr, 10), -2);
  // Bytes that are no certificate give -3, while the null pointer above gives -2.
  EXPECT_EQ(VTRSASetEncryptionCert(hash.data(), 32), -3) << "no certificate";
  EXPECT_EQ(VTRSASetEncryptionCert(page.der.data(), static_cast<int32_t>(page.der.size())), 0);
  struct hash_case {
    int32_t kind;
    int32_t reserved;
    int32_t length;
    int32_t result;
  };
  // Kind 0 accepts only length 20 and kind 1 only length 32. Swapped lengths, length 16, kind 2
  // and a nonzero reserved value each give -3.
  for (const auto& c : {hash_case{0, 0, 20, 0}, hash_case{1, 0, 32, 0}, hash_case{0, 0, 32, -3},
                        hash_case{1, 0, 20, -3}, hash_case{0, 0, 16, -3}, hash_case{2, 0, 32, -3},
                        hash_case{1, 5, 32, -3}}) {
    EXPECT_EQ(VTRSASetHash(hash.data(), c.kind, c.reserved, c.length), c.result) << c.kind << "/" << c.length;
  }
  EXPECT_EQ(VTRSASetHash(nullptr, 0, 0, 20), -2);
}

TEST_F(vtpadlib_rsa, without_certificate_there_is_no_id_and_no_enciphered_data) {
  capture_signature();
  int32_t length = -1;
  // With no certificate set, the id length comes back as 0, and the enciphered SignData is refused
  // with -12.
  ASSERT_EQ(VTRSAGetEncryptionCertId(nullptr, &length), 0);
  EXPECT_EQ(length, 0);
  int32_t size = 0;
  EXPECT_EQ(VTRSAGetSignData(nullptr, &size, 0), -12);
}

TEST_F(vtpadlib_rsa, sign_data_is_enciphered_for_the_page_and_signed_by_the_pad) {
  page_identity page;
  ASSERT_EQ(VTRSASetEncryptionCert(page.der.data(), static_cast<int32_t>(page.der.size())), 0);
  std::array<uint8_t, 32> hash;
  // Bytes 0, 7, 14, and so on up to 217, not all zeros, so that the hash appended inside the
  // signed content is really compared.
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(VTRSASetHash(hash.data(), 1, 0, 32), 0);
  capture_signature();

  // The id: the certificate's SHA-1 thumbprint, 40 hexadecimal digits and the zero.
  int32_t length = 0;
  ASSERT_EQ(VTRSAGetEncryptionCertId(nullptr, &length), 0);
  // 41 UTF-16 units of 2 bytes each.
  ASSERT_EQ(length, 82);
  std::vector<char16_t> id(static_cast<std::size_t>(length) / 2);
  ASSERT_EQ(VTRSAGetEncryptionCertId(id.data(), &length), 0);
  unsigned char digest[20];
  unsigned int digest_length = 0;
  X509_digest(page.cert, EVP_sha1(), digest, &digest_length);
  char first[3];
  // Only the first digest byte is compared, as upper-case hexadecimal.
  std::snprintf(first, sizeof first, "%02X", digest[0]);
  EXPECT_EQ(id[0], static_cast<char16_t>(first[0]));
  EXPECT_EQ(id[1], static_cast<char16_t>(first[1]));
  EXPECT_EQ(id[40], u'\0');

  const auto enciphered = read_two_calls(VTRSAGetSignData, 0);
  ASSERT_FALSE(enciphered.empty());
  EXPECT_EQ(read_two_calls(VTRSAGetSignData, 0), enciphered) << "the size protocol sees the same bytes";

  // The outer layer is CMS enveloped data, opened with the page's key and certificate.
  BIO* in = BIO_new_mem_buf(enciphered.data(), static_cast<int>(enciphered.size()));
  CMS_ContentInfo* envelope = d2i_CMS_bio(in, nullptr);
  ASSERT_NE(envelope, nullptr);
  BIO* inner = BIO_new(BIO_s_mem());
  ASSERT_EQ(CMS_decrypt(envelope, page.key, page.cert, nullptr, inner, CMS_BINARY), 1);
  const auto signed_bytes = bio_content(inner);

  BIO* signed_in = BIO_new_mem_buf(signed_bytes.data(), static_cast<int>(signed_bytes.size()));
  CMS_ContentInfo* signed_data = d2i_CMS_bio(signed_in, nullptr);
  ASSERT_NE(signed_data, nullptr);
  BIO* content = BIO_new(BIO_s_mem());
  // The inner layer is CMS signed data; its signature is checked without verifying the signer's
  // certificate chain. Its content must be SignData followed by the 32 hash bytes.
  ASSERT_EQ(CMS_verify(signed_data, nullptr, nullptr, nullptr, content, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY), 1);
  std::vector<uint8_t> expected = sign_data();
  expected.insert(expected.end(), hash.begin(), hash.end());
  EXPECT_EQ(bio_content(content), expected);

  // Frees every object made above, in reverse order of creation.
  BIO_free(content);
  CMS_ContentInfo_free(signed_data);
  BIO_free(signed_in);
  BIO_free(inner);
  CMS_ContentInfo_free(envelope);
  BIO_free(in);
}

}  // namespace
