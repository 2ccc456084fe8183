#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <boost/asio/ssl/context.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "listener/tls_setup.hpp"

namespace vt = websocket::applications::vtpadserver;
namespace ssl = boost::asio::ssl;

namespace {

using key_ptr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Writes `key` under `pass_phrase`, with a fresh salt and IV each time.
void write_encrypted_key(EVP_PKEY* key, const std::string& pass_phrase, const std::string& path) {
  BIO* bio = BIO_new_file(path.c_str(), "w");
  ASSERT_NE(bio, nullptr);
  EXPECT_EQ(PEM_write_bio_PKCS8PrivateKey(bio, key, EVP_aes_256_cbc(), const_cast<char*>(pass_phrase.c_str()),
                                          static_cast<int>(pass_phrase.size()), nullptr, nullptr),
            1);
  BIO_free(bio);
}

// What loading the key the TLS library's way gives, without our reading of its failure.
std::string plain_load_failure(const std::string& path) {
  ssl::context context(ssl::context::tls_server);
  context.set_password_callback([](std::size_t, ssl::context::password_purpose) { return vt::get_password(); });
  try {
    context.use_private_key_file(path, ssl::context::pem);
    return "";
  } catch (const boost::system::system_error& e) {
    return e.what();
  }
}

std::string load_failure(const std::string& path) {
  ssl::context context(ssl::context::tls_server);
  context.set_password_callback([](std::size_t, ssl::context::password_purpose) { return vt::get_password(); });
  try {
    vt::use_private_key_file(context, path);
    return "";
  } catch (const boost::system::system_error& e) {
    return e.what();
  }
}

class TlsKey : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(folder_); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  const std::filesystem::path folder_ =
      std::filesystem::path(std::getenv("VTPAD_TEST_OUTPUT")) / ("tls-key-" + std::to_string(::getpid()));
  const std::string path_ = (folder_ / "serverkey.pem").string();
  key_ptr key_{EVP_EC_gen("P-256"), EVP_PKEY_free};
};

}  // namespace

// About one key in 256 under another pass phrase decrypts to a padding that looks right, and the
// TLS library then reports a decoding failure instead: encrypt afresh until it does.
TEST_F(TlsKey, AKeyUnderAnotherPassPhraseIsAWrongPassPhraseWhateverTheLibraryMadeOfIt) {
  ASSERT_NE(key_, nullptr);
  std::string library_text;
  for (int attempt = 0; attempt < 20000; ++attempt) {
    write_encrypted_key(key_.get(), "not-the-right-one", path_);
    library_text = plain_load_failure(path_);
    ASSERT_FALSE(library_text.empty());
    if (library_text != "use_private_key_file: bad decrypt") break;
  }
  ASSERT_NE(library_text, "use_private_key_file: bad decrypt") << "no key left a padding that looks right";
  EXPECT_EQ(load_failure(path_), "use_private_key_file: bad decrypt");
}

TEST_F(TlsKey, OtherKeysLoadOrFailWithTheirOwnText) {
  ASSERT_NE(key_, nullptr);
  write_encrypted_key(key_.get(), "not-the-right-one", path_);
  EXPECT_EQ(load_failure(path_), "use_private_key_file: bad decrypt");

  write_encrypted_key(key_.get(), vt::get_password(), path_);
  EXPECT_EQ(load_failure(path_), "");

  // Not under a pass phrase, and no key at all: their own failure, never a wrong pass phrase.
  {
    std::FILE* file = std::fopen(path_.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", file);
    std::fclose(file);
  }
  const std::string broken = load_failure(path_);
  EXPECT_FALSE(broken.empty());
  EXPECT_NE(broken, "use_private_key_file: bad decrypt");
}
