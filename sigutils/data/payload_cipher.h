// Enciphering of the SignData payload: Blowfish in ECB mode under the payload key, halves
// stored little-endian, the last block padded with zero bytes.
#ifndef VTPAD_SIGUTILS_DATA_PAYLOAD_CIPHER_H
#define VTPAD_SIGUTILS_DATA_PAYLOAD_CIPHER_H

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "data/hresults.h"

inline constexpr std::size_t kPayloadKeyLength = 56;

// The payload key, unmasked afresh for each use so that it never sits in memory in the clear
// longer than one SignData takes.
std::array<uint8_t, kPayloadKeyLength> BuildPayloadKey();

// Both return S_OK, or E_FAIL for an empty source (and, deciphering, for a source whose length
// is not a whole number of blocks). result receives the length rounded up to 8 bytes.
HRESULT EncipherPayload(std::span<const uint8_t> source, std::vector<uint8_t>& result);
HRESULT DecipherPayload(std::span<const uint8_t> source, std::vector<uint8_t>& result);

#endif
