// RSA family: the page's encryption certificate and document hash, enciphered SignData, the
// pad's signing certificate.
#include "VTPadLib.h"
#include "api_call.h"
#include "buffer_protocol.h"
#include "open_pad_call.h"
#include "signature_output.h"

using namespace vtpadsim;

extern "C" int32_t VTRSASetEncryptionCert(const uint8_t* cert, int32_t length) {
  return api_call(
      "VTRSASetEncryptionCert",
      [&] {
        return with_open_pad([&](virtual_pad&) {
          // The open pad is only a precondition; the certificate is stored in the simulator's RSA
          // state, not on the pad.
          simulator::instance().rsa().set_encryption_cert(cert, length);
          return static_cast<int32_t>(ok);
        });
      },
      cert, length);
}

extern "C" int32_t VTRSASetHash(const uint8_t* hash, int32_t kind, int32_t reserved, int32_t length) {
  return api_call(
      "VTRSASetHash",
      [&]() -> int32_t {
        // reserved is checked first, so a nonzero value answers -3 even with no pad open.
        if (reserved != 0) return invalid_parameter;
        return with_open_pad([&](virtual_pad&) {
          // kind and length are passed on unchecked; set_hash can reject them only by throwing.
          simulator::instance().rsa().set_hash(hash, kind, length);
          return static_cast<int32_t>(ok);
        });
      },
      hash, kind, reserved, length);
}

extern "C" int32_t VTRSAGetSignData(uint8_t* buffer_or_null, int32_t* size, int32_t options) {
  return api_call(
      "VTRSAGetSignData",
      [&]() -> int32_t {
        if (size == nullptr) return null_pointer;
        // Only options 0 is accepted.
        if (options != 0) return invalid_parameter;
        const std::vector<uint8_t> data = with_open_pad([](virtual_pad& pad) {
          rsa_state& rsa = simulator::instance().rsa();
          // A missing certificate answers -12 even when no signature is available.
          if (!rsa.has_encryption_cert()) throw error(no_encryption_cert, "no encryption certificate");
          const std::vector<uint8_t> sign_data =
              pad.signature_available() ? build_sign_data(pad) : std::vector<uint8_t>{};
          // Without a signature the result is empty and not encrypted, so the caller gets a length
          // of 0.
          return sign_data.empty() ? sign_data : rsa.encrypt_sign_data(sign_data);
        });
        // The encrypted bytes are delivered outside the pad call, through the usual size-query
        // protocol.
        return deliver_bytes(data, buffer_or_null, size);
      },
      buffer_or_null, static_cast<const int32_t*>(size), options);
}

extern "C" int32_t VTRSAGetEncryptionCertId(char16_t* buffer_or_null, int32_t* length_bytes) {
  return api_call(
      "VTRSAGetEncryptionCertId",
      [&]() -> int32_t {
        if (length_bytes == nullptr) return null_pointer;
        const std::u16string id =
            with_open_pad([](virtual_pad&) { return simulator::instance().rsa().encryption_cert_id(); });
        if (id.empty()) {
          // Without a certificate there is no identifier: a length of 0, as the callers expect.
          if (buffer_or_null == nullptr) *length_bytes = 0;
          return ok;
        }
        // The identifier is delivered as UTF-16 with its size counted through length_bytes.
        return deliver_text_bytes(id, buffer_or_null, length_bytes);
      },
      buffer_or_null, static_cast<const int32_t*>(length_bytes));
}

extern "C" int32_t VTRSASaveSigningCertAsStream(uint8_t* buffer_or_null, int32_t* size, int32_t options) {
  return api_call(
      "VTRSASaveSigningCertAsStream",
      [&]() -> int32_t {
        if (size == nullptr) return null_pointer;
        // The pad's key lives in the library, so the certificate is available without an open
        // pad too (Wacom mode asks for it).
        auto& sim = simulator::instance();
        // Only the simulator lock is taken, not an open-pad check, so this works with every pad
        // closed.
        auto guard = sim.lock();
        // options is passed to signing_cert unchecked.
        return deliver_bytes(sim.rsa().signing_cert(options), buffer_or_null, size);
      },
      buffer_or_null, static_cast<const int32_t*>(size), options);
}
