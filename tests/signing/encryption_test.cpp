// Signing with encryption: the page's certificate and document hash reach the pad, and the
// SignData comes back enciphered for the page, with the certificate's id.
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

#include "data/signature_data.h"
#include "signing_fixture.hpp"
#include "utilities/base64.hpp"

namespace signing_test {
namespace {

using namespace vt::tokens;

// Calls the matching OpenSSL free routine, so each unique_ptr below releases its object correctly
// when it leaves scope.
template <class T, void (*Free)(T*)>
struct openssl_deleter {
  void operator()(T* p) const { Free(p); }
};
using key_ptr = std::unique_ptr<EVP_PKEY, openssl_deleter<EVP_PKEY, EVP_PKEY_free>>;
using cert_ptr = std::unique_ptr<X509, openssl_deleter<X509, X509_free>>;
using bio_ptr = std::unique_ptr<BIO, openssl_deleter<BIO, BIO_free_all>>;
using cms_ptr = std::unique_ptr<CMS_ContentInfo, openssl_deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;

// The page's key and self-signed certificate, made once for the program.
struct page_certificate {
  key_ptr key;
  cert_ptr cert;
  std::string der_base64;
  // Byte length of the DER certificate. VTRSASetEncryptionCert is expected to receive exactly this
  // length.
  std::size_t der_size = 0;
  // SHA-1 fingerprint of the DER certificate as uppercase hex pairs. The answer's
  // TOKEN_PARAM_CERT_ID is compared with it.
  std::wstring sha1_hex;
};

const page_certificate& page() {
  // Built by a lambda into a function-local static, so the 2048-bit key is generated once, on the
  // first call, and shared by every test.
  static const page_certificate made = [] {
    page_certificate p;
    p.key.reset(EVP_RSA_gen(2048));
    p.cert.reset(X509_new());
    X509* cert = p.cert.get();
    // The value 2 selects an X.509 v3 certificate.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    // Valid from now for 86400 seconds, one day.
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, p.key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Test page"), -1, -1,
                               0);
    // Issuer equals subject and it is signed with its own key, so the certificate is self-signed.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, p.key.get(), EVP_sha256());

    unsigned char* der = nullptr;
    // With a null pointer, i2d_X509 allocates the DER buffer itself. The bytes are copied into the
    // vector and the buffer is released with OPENSSL_free.
    const int length = i2d_X509(cert, &der);
    const std::vector<uint8_t> bytes(der, der + length);
    OPENSSL_free(der);
    p.der_size = bytes.size();
    const std::wstring wide = utilities::encode_base64(bytes);
    // Base64 text is ASCII, so each wide character narrows to one char for the JSON request text.
    p.der_base64.assign(wide.begin(), wide.end());

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    X509_digest(cert, EVP_sha1(), digest, &digest_length);
    for (unsigned int i = 0; i < digest_length; ++i) {
      wchar_t pair[3];
      // Two hex digits plus the terminator need 3 characters. The 20 SHA-1 bytes give 40
      // characters.
      std::swprintf(pair, 3, L"%02X", digest[i]);
      p.sha1_hex += pair;
    }
    return p;
  }();
  return made;
}

std::vector<uint8_t> bio_bytes(BIO* bio) {
  char* data = nullptr;
  // BIO_get_mem_data points into the BIO's own buffer without copying. The vector copies the bytes
  // before the caller frees the BIO.
  const long length = BIO_get_mem_data(bio, &data);
  return {data, data + length};
}

// What the pad signed inside the envelope for the page, or nothing when it does not open.
std::vector<uint8_t> open_envelope(const std::vector<uint8_t>& der) {
  const unsigned char* cursor = der.data();
  // d2i advances the cursor as it parses. If parsing fails it returns null, and the function
  // answers an empty vector.
  cms_ptr envelope(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())));
  if (!envelope) return {};
  bio_ptr inner(BIO_new(BIO_s_mem()));
  // Decrypts the enveloped layer with the page's private key and certificate. What comes out is a
  // DER SignedData.
  if (CMS_decrypt(envelope.get(), page().key.get(), page().cert.get(), nullptr, inner.get(), 0) != 1) return {};
  const std::vector<uint8_t> signed_der = bio_bytes(inner.get());
  cursor = signed_der.data();
  cms_ptr signed_data(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(signed_der.size())));
  if (!signed_data) return {};
  bio_ptr content(BIO_new(BIO_s_mem()));
  // Checks the signature over the content without verifying the signer's certificate. A failure
  // yields an empty vector.
  if (CMS_verify(signed_data.get(), nullptr, nullptr, nullptr, content.get(), CMS_NO_SIGNER_CERT_VERIFY) != 1)
    return {};
  return bio_bytes(content.get());
}

// Counts pen points by importing the bytes as SignData. Empty input or a failed allocation gives
// 0.
std::size_t point_count(const std::vector<uint8_t>& sign_data) {
  CByteBuffer buffer;
  if (sign_data.empty() || !buffer.Allocate(static_cast<DWORD>(sign_data.size()))) return 0;
  buffer.CopyIn(sign_data.data(), static_cast<DWORD>(sign_data.size()));
  CSignatureData imported;
  imported.ImportSignData(&buffer);
  return imported.Points().size();
}

std::string base64(const std::vector<uint8_t>& bytes) {
  const std::wstring wide = utilities::encode_base64(bytes);
  return {wide.begin(), wide.end()};
}

std::vector<uint8_t> hash_of(std::size_t length) {
  std::vector<uint8_t> hash(length);
  // Bytes run 0xA0, 0xA1, and so on; a length of 20 ends at 0xB3. This lets the tail of the
  // decrypted content be compared byte by byte.
  for (std::size_t i = 0; i < length; ++i) hash[i] = static_cast<uint8_t>(0xA0 + i);
  return hash;
}

// Builds the extra request parameters: the flag, the base64 DER certificate, and the document hash
// only when one is given. An empty hash leaves TOKEN_PARAM_DOCHASH out.
std::string encryption(const std::string& flag, const std::vector<uint8_t>& hash) {
  std::string params =
      R"(,"TOKEN_PARAM_PAD_ENCRYPTION":")" + flag + R"(","TOKEN_PARAM_ENCRYPTION_CERT":")" + page().der_base64 + "\"";
  if (!hash.empty()) params += R"(,"TOKEN_PARAM_DOCHASH":")" + base64(hash) + "\"";
  return params;
}

const vtpadsim_pen_point stroke[] = {{100, 200, 500, 0}, {180, 240, 600, 5}, {220, 250, 0, 10}};

// True when any logged call drew on the display, used the sensor or started the signature, meaning
// the session went as far as the screen.
bool screen_touched() {
  for (const logged_call& call : driver_calls())
    if (call.name.starts_with("VTDisplay") || call.name.starts_with("VTSensor") || call.name == "VTSignatureStart")
      return true;
  return false;
}

TEST_F(Signing, EncryptedSignDataOpensWithThePagesKey) {
  const struct {
    std::size_t hash_length;
    std::string set_hash;
  } cases[] = {{20, "buffer, 0, 0, 20"}, {32, "buffer, 1, 0, 32"}, {0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hash_length);
    start_afresh({pad_json(11)});
    const auto hash = hash_of(c.hash_length);
    // The log is cleared after the open, so it holds only what the start sent to the driver.
    ASSERT_EQ(open_and_start(encryption("True", hash), true), 0);
    EXPECT_EQ(driver_args("VTDeviceGetCapabilities"), (std::vector<std::string>{"0"}));
    EXPECT_EQ(driver_args("VTRSASetEncryptionCert"),
              (std::vector<std::string>{"buffer, " + std::to_string(page().der_size)}));
    EXPECT_EQ(driver_args("VTRSASetHash"),
              c.set_hash.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.set_hash});

    ASSERT_EQ(vtpadsim_inject_pen(stroke, std::size(stroke)), 0);
    ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_CONFIRM")), 0);
    // From here the log holds only calls made for SIGN_DATA. The encrypted answer must not come
    // from VTSignatureGetSignData.
    vtpadsim_clear_call_log();
    const tptree response = ask("TOKEN_CMD_SIGNATURE_SIGN_DATA");
    ASSERT_EQ(code(response), 0);
    EXPECT_TRUE(driver_calls("VTSignatureGetSignData").empty());
    EXPECT_EQ(text(response, TOKEN_PARAM_CERT_ID), page().sha1_hex);

    // Inside: the SignData, followed by the document hash.
    const auto content = open_envelope(utilities::decode_base64(text(response, TOKEN_PARAM_SIGNATURE_SIGN_DATA)));
    // The content must be longer than the hash, so at least one SignData byte comes before it.
    ASSERT_GT(content.size(), hash.size());
    EXPECT_TRUE(std::equal(hash.begin(), hash.end(), content.end() - static_cast<std::ptrdiff_t>(hash.size())));
    // With the trailing hash removed, the rest must import as SignData holding all three injected
    // points.
    EXPECT_EQ(point_count({content.begin(), content.end() - static_cast<std::ptrdiff_t>(hash.size())}),
              std::size(stroke));
  }
}

TEST_F(Signing, DocumentHashOfAnotherLengthIsRefusedBeforeAnythingIsDrawn) {
  // Lengths 16 and 21 are neither 20 nor 32, and the third string is not base64. Each must be
  // refused.
  for (const std::string& hash : {base64(hash_of(16)), base64(hash_of(21)), std::string("no base64!")}) {
    SCOPED_TRACE(hash);
    start_afresh({pad_json(11)});
    const int result = open_and_start(encryption("TRUE", {}) + R"(,"TOKEN_PARAM_DOCHASH":")" + hash + "\"", true);
    // The -3 comes before VTRSASetHash is reached and before anything is drawn.
    EXPECT_EQ(result, -3);
    EXPECT_TRUE(driver_calls("VTRSASetHash").empty());
    EXPECT_FALSE(screen_touched());
  }
}

TEST_F(Signing, EncryptionNeedsInterface130AndThePadsCapability) {
  use_version("1.2.0.0");
  EXPECT_EQ(open_and_start(encryption("true", hash_of(20)), true), -25);
  EXPECT_TRUE(driver_calls("VTDeviceGetCapabilities").empty());
  EXPECT_FALSE(screen_touched());

  start_afresh({pad_json(11, R"(,"capabilities":191)")});  // every bit but 0x40
  // The capability is read and found missing, and the refusal comes before the certificate is
  // sent.
  EXPECT_EQ(open_and_start(encryption("true", hash_of(20)), true), -25);
  EXPECT_EQ(driver_args("VTDeviceGetCapabilities"), (std::vector<std::string>{"0"}));
  EXPECT_TRUE(driver_calls("VTRSASetEncryptionCert").empty());
  EXPECT_FALSE(screen_touched());

  // Any other flag than "true" signs without encryption and looks at neither certificate nor hash.
  vtpadsim_clear_call_log();
  // "True", "TRUE" and "true" are all accepted elsewhere, but "yes" is not. So even a 16-byte
  // hash, otherwise refused, gives 0 here.
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START", encryption("yes", hash_of(16)))), 0);
  EXPECT_TRUE(driver_calls("VTDeviceGetCapabilities").empty());
  EXPECT_TRUE(driver_calls("VTRSASetEncryptionCert").empty());
}

TEST_F(Signing, EncryptionLastsUntilTheNextStart) {
  // This start turns encryption on. The START below carries no parameters and turns it off again.
  ASSERT_EQ(open_and_start(encryption("true", hash_of(32))), 0);
  ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_START")), 0);
  ASSERT_EQ(vtpadsim_inject_pen(stroke, std::size(stroke)), 0);
  ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_CONFIRM")), 0);
  const tptree plain = ask("TOKEN_CMD_SIGNATURE_SIGN_DATA");
  ASSERT_EQ(code(plain), 0);
  // No certificate id shows the SignData came back in plain form, which the point count then
  // confirms.
  EXPECT_FALSE(plain.get_child_optional(TOKEN_PARAM_CERT_ID));
  EXPECT_EQ(point_count(utilities::decode_base64(text(plain, TOKEN_PARAM_SIGNATURE_SIGN_DATA))), std::size(stroke));
}

TEST_F(Signing, EncryptedSignDataWithoutAWholeCertificateIdIsAnsweredMinus21) {
  ASSERT_EQ(open_and_start(encryption("true", hash_of(20))), 0);
  ASSERT_EQ(vtpadsim_inject_pen(stroke, std::size(stroke)), 0);
  ASSERT_EQ(code(ask("TOKEN_CMD_SIGNATURE_CONFIRM")), 0);
  // Each forced size answers -21, while the SignData read before the failure still comes back.
  for (const int32_t length : {0, 1, 3, 41}) {
    SCOPED_TRACE(length);
    overrides::report_cert_id_length(length);
    const tptree response = ask("TOKEN_CMD_SIGNATURE_SIGN_DATA");
    EXPECT_EQ(code(response), -21);
    EXPECT_FALSE(response.get_child_optional(TOKEN_PARAM_CERT_ID));
    // What was read before the failure is still answered.
    EXPECT_NE(text(response, TOKEN_PARAM_SIGNATURE_SIGN_DATA), L"<none>");
  }
  // With the override off, the driver reports the real length and the same request succeeds, so
  // the failures left no state behind.
  overrides::report_cert_id_length(-1);
  EXPECT_EQ(code(ask("TOKEN_CMD_SIGNATURE_SIGN_DATA")), 0);

  // The page went back to an interface without encryption.
  use_version("1.2.0.0");
  const tptree old = ask("TOKEN_CMD_SIGNATURE_SIGN_DATA");
  EXPECT_EQ(code(old), -25);
  EXPECT_FALSE(old.get_child_optional(TOKEN_PARAM_SIGNATURE_SIGN_DATA));
}

TEST_F(Signing, EncryptedSignDataWithoutASignatureIsAnsweredMinus85) {
  ASSERT_EQ(open_and_start(encryption("true", hash_of(20))), 0);
  const tptree response = ask("TOKEN_CMD_SIGNATURE_SIGN_DATA");
  // With no stroke and no confirm there is no signature, so the answer is -85 without SignData.
  EXPECT_EQ(code(response), -85);
  EXPECT_FALSE(response.get_child_optional(TOKEN_PARAM_SIGNATURE_SIGN_DATA));
}

}  // namespace
}  // namespace signing_test
