#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vtpad_certstore {

// One certificate in a PEM file: where its block stands (line end included) and its DER form.
struct pem_block {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<uint8_t> der;
};

// The blocks that hold a certificate; anything else in the text is passed over.
std::vector<pem_block> find_certificate_blocks(const std::string& text);

}  // namespace vtpad_certstore
