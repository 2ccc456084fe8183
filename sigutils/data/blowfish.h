// The 64-bit block cipher of the SignData payload: keyed once, then applied to 32-bit halves.
#ifndef VTPAD_SIGUTILS_DATA_BLOWFISH_H
#define VTPAD_SIGUTILS_DATA_BLOWFISH_H

#include <cstdint>
#include <memory>
#include <span>

struct bf_key_st;

class CBlowfish {
 public:
  static constexpr std::size_t kMaxKeyLength = 56;

  CBlowfish();
  ~CBlowfish();
  CBlowfish(const CBlowfish&) = delete;
  CBlowfish& operator=(const CBlowfish&) = delete;

  // Runs the key schedule; key bytes are taken four at a time, first byte most significant.
  void Initialize(std::span<const uint8_t> key);
  void Encrypt(uint32_t& left, uint32_t& right) const;
  void Decrypt(uint32_t& left, uint32_t& right) const;

 private:
  struct KeyDeleter {
    void operator()(bf_key_st* key) const noexcept;
  };
  std::unique_ptr<bf_key_st, KeyDeleter> m_pKey;
};

#endif
