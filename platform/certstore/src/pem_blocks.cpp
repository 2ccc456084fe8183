/*
 * Finds certificate PEM blocks in text by searching for the BEGIN and END markers, then has
 * OpenSSL parse each block and re-encode it as DER. A block that fails to parse is left out of the
 * result. Each block's offsets take in one line end after the END marker, so remove_from_file can
 * cut the block out without leaving a blank line.
 */
#include "pem_blocks.hpp"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace vtpad_certstore {

namespace {

constexpr std::string_view begin_marker = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view end_marker = "-----END CERTIFICATE-----";

// An empty result means the block did not parse or encode, and find_certificate_blocks drops such
// blocks.
std::vector<uint8_t> decode(const std::string& block) {
  BIO* bio = BIO_new_mem_buf(block.data(), static_cast<int>(block.size()));
  if (bio == nullptr) return {};
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (certificate == nullptr) return {};
  std::vector<uint8_t> der;
  // The first call with no output buffer only measures the DER size; the second writes into der
  // and advances out.
  const int length = i2d_X509(certificate, nullptr);
  if (length > 0) {
    der.resize(static_cast<std::size_t>(length));
    unsigned char* out = der.data();
    if (i2d_X509(certificate, &out) != length) der.clear();
  }
  X509_free(certificate);
  return der;
}

}  // namespace

std::vector<pem_block> find_certificate_blocks(const std::string& text) {
  std::vector<pem_block> blocks;
  std::size_t position = 0;
  for (;;) {
    const std::size_t begin = text.find(begin_marker, position);
    if (begin == std::string::npos) break;
    // Without an END after this BEGIN, no complete block can follow, so the scan stops.
    const std::size_t end_at = text.find(end_marker, begin + begin_marker.size());
    if (end_at == std::string::npos) break;
    std::size_t end = end_at + end_marker.size();
    // Takes in a following "\r\n", "\n" or lone '\r', so the cut in remove_from_file removes the
    // whole line.
    if (end < text.size() && text[end] == '\r') ++end;
    if (end < text.size() && text[end] == '\n') ++end;
    pem_block block{begin, end, decode(text.substr(begin, end - begin))};
    if (!block.der.empty()) blocks.push_back(std::move(block));
    // Scanning resumes after this block even when it failed to decode, so its END marker is never
    // paired with a later BEGIN.
    position = end;
  }
  return blocks;
}

}  // namespace vtpad_certstore
