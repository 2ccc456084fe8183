// Feeds arbitrary bytes to the ISO record reader and the model's import. Whatever the reader
// accepts must write back out and read again to the same bytes, so the fuzzer also checks that
// reader and writer agree on the layout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "data/byte_buffer.h"
#include "data/signature_data.h"
#include "iso/iso_record.h"

namespace {

std::vector<BYTE> to_vector(const CByteBuffer& buffer) { return {buffer.Bytes().begin(), buffer.Bytes().end()}; }

void check_record_round_trip(const CByteBuffer& input) {
  CByteBuffer first;
  try {
    const CIsoRecord record = CIsoRecord::Parse(&input);
    record.Write(&first, nullptr, 0);
  } catch (const CVTError&) {
    return;
  }
  CByteBuffer second;
  try {
    CIsoRecord::Parse(&first).Write(&second, nullptr, 0);
  } catch (const CVTError&) {
    std::abort();  // the writer produced a record that its own reader refuses
  }
  if (to_vector(first) != to_vector(second)) std::abort();
}

void check_import(const CByteBuffer& input) {
  CSignatureData model;
  try {
    model.ImportIsoData(&input);
  } catch (const CVTError&) {
    return;
  }
  // What was imported must write back out when its properties allow it.
  CByteBuffer written;
  try {
    model.CreateIsoData(&written, 1, nullptr, 0);
  } catch (const CVTError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  CByteBuffer input;
  if (size > 0 && (!input.Allocate(static_cast<DWORD>(size)) || !input.CopyIn(data, 0))) return 0;
  check_record_round_trip(input);
  check_import(input);
  return 0;
}
