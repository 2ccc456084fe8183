/*
 * Tests the data layer's byte transforms directly, without a fixture. CBlowfish is checked against
 * published vectors, the payload wrapper for byte order, zero padding and block-size checks, and
 * the zlib wrapper for round trip, trailing bytes, error results and the cap on inflated size. Key
 * bytes come from hex and expected byte sequences from words, both from support.h.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "data/blowfish.h"
#include "data/payload_cipher.h"
#include "data/z_compression.h"
#include "support.h"

using namespace sigutils_test;

TEST(SigDataCipher, BlowfishPublishedVectors) {
  // Key, plaintext and ciphertext as big-endian hex, as the published vectors list them.
  const struct {
    const char* key;
    uint32_t left, right;
    uint32_t cipher_left, cipher_right;
  } vectors[] = {
      {"0000000000000000", 0x00000000, 0x00000000, 0x4EF99745, 0x6198DD78},
      {"FFFFFFFFFFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF, 0x51866FD5, 0xB85ECB8A},
      {"3000000000000000", 0x10000000, 0x00000001, 0x7D856F9A, 0x613063F2},
      {"1111111111111111", 0x11111111, 0x11111111, 0x2466DD87, 0x8B963C9D},
  };
  // Each vector gets a freshly keyed cipher, encrypts the two halves in place, compares them, then
  // decrypts back to the plaintext.
  for (const auto& v : vectors) {
    CBlowfish cipher;
    cipher.Initialize(hex(v.key));
    uint32_t left = v.left, right = v.right;
    cipher.Encrypt(left, right);
    EXPECT_EQ(left, v.cipher_left) << v.key;
    EXPECT_EQ(right, v.cipher_right) << v.key;
    cipher.Decrypt(left, right);
    EXPECT_EQ(left, v.left);
    EXPECT_EQ(right, v.right);
  }
}

TEST(SigDataCipher, PayloadHalvesAreLittleEndian) {
  const std::vector<uint8_t> block = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  std::vector<uint8_t> enciphered;
  ASSERT_EQ(EncipherPayload(block, enciphered), S_OK);

  CBlowfish cipher;
  cipher.Initialize(BuildPayloadKey());
  // The block's bytes 01 02 03 04 read as a little-endian word give 0x04030201; the second half is
  // read the same way.
  uint32_t left = 0x04030201, right = 0x08070605;
  cipher.Encrypt(left, right);
  // The expected bytes are the two encrypted words serialized by words, which must match what
  // EncipherPayload produced.
  EXPECT_EQ(enciphered, words({static_cast<int32_t>(left), static_cast<int32_t>(right)}));
}

TEST(SigDataCipher, PadsWithZerosAndRefusesPartialBlocks) {
  const std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  std::vector<uint8_t> enciphered, deciphered;
  ASSERT_EQ(EncipherPayload(source, enciphered), S_OK);
  // 13 bytes are padded up to the next multiple of the 8-byte block, giving 16.
  EXPECT_EQ(enciphered.size(), 16u);
  ASSERT_EQ(DecipherPayload(enciphered, deciphered), S_OK);
  // Deciphering does not trim the padding, so the three zero bytes come back.
  EXPECT_EQ(deciphered, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 0, 0}));

  EXPECT_EQ(EncipherPayload({}, enciphered), E_FAIL);
  EXPECT_EQ(DecipherPayload({}, deciphered), E_FAIL);
  const std::vector<uint8_t> partial(13, 0xAB);
  // 13 bytes are not a whole number of blocks, so deciphering them is refused.
  EXPECT_EQ(DecipherPayload(partial, deciphered), E_FAIL);
}

TEST(SigDataCompression, RoundTripAndStreamEnds) {
  std::vector<uint8_t> plain(5000);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 % 13);
  CZCompression zlib;
  // length is in-out: on entry it is the worst-case size, and after Compress it holds the bytes
  // actually written, hence the resize below.
  uint32_t length = CZCompression::CompressBound(static_cast<uint32_t>(plain.size()));
  std::vector<uint8_t> compressed(length);
  ASSERT_EQ(zlib.Compress(compressed.data(), length, plain.data(), static_cast<uint32_t>(plain.size())), Z_OK);
  compressed.resize(length);
  // 0x78 0xDA is the zlib stream header with the best-compression level flag.
  EXPECT_EQ(compressed[0], 0x78);
  EXPECT_EQ(compressed[1], 0xDA);

  std::vector<uint8_t> inflated;
  ASSERT_EQ(zlib.Uncompress(inflated, compressed.data(), length), Z_OK);
  EXPECT_EQ(inflated, plain);

  // Bytes behind the stream's end are not payload.
  compressed.insert(compressed.end(), {1, 2, 3});
  ASSERT_EQ(zlib.Uncompress(inflated, compressed.data(), static_cast<uint32_t>(compressed.size())), Z_OK);
  EXPECT_EQ(inflated, plain);

  const std::vector<uint8_t> garbage = {0x12, 0x34, 0x56, 0x78};
  // Four arbitrary bytes are not a valid zlib stream.
  EXPECT_NE(zlib.Uncompress(inflated, garbage.data(), 4), Z_OK);

  // A destination too small for the stream is an error, not a silent cut.
  uint32_t tiny = 4;
  EXPECT_NE(zlib.Compress(compressed.data(), tiny, plain.data(), static_cast<uint32_t>(plain.size())), Z_OK);
}

TEST(SigDataCompression, InflatingStopsAtTheCap) {
  // One byte more than the cap, compressed with raw zlib at level 9, so that only Uncompress's own
  // limit can stop it.
  std::vector<uint8_t> zeros(CZCompression::kMaxInflatedSize + 1, 0);
  uLongf length = compressBound(zeros.size());
  std::vector<uint8_t> bomb(length);
  ASSERT_EQ(compress2(bomb.data(), &length, zeros.data(), zeros.size(), 9), Z_OK);
  // Frees the large source before inflating.
  zeros = {};
  std::vector<uint8_t> inflated;
  EXPECT_NE(CZCompression().Uncompress(inflated, bomb.data(), static_cast<uint32_t>(length)), Z_OK);
  // When the cap is hit, the output is left empty rather than holding a partial result.
  EXPECT_TRUE(inflated.empty());
}
