// The records that the default pad's request handler fills and its screens use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

// One text on the signing screen. Its texts are where the request holds them (a page's text
// runs to tens of MiB) or literals: a block lives only while its request is handled.
struct text_block {
  std::wstring_view text;
  double width = 0.0;   // fraction 0 to 1 of the text area
  double height = 0.0;  // fraction 0 to 1 of the text area
  int32_t x = 0;        // the block's rectangle in display pixels
  int32_t y = 0;
  int32_t pixel_width = 0;
  int32_t pixel_height = 0;
  int32_t font_style = 0;  // 1 bold, 2 underline, 4 italic
  std::wstring_view font_name = L"Arial";
  int32_t max_font_size = 12;
  int32_t font_size_id = -1;
  int32_t font_size = 12;
  bool constant = false;
};

// One entry of "TOKEN_PARAM_FIELD_LIST", the texts as the page sent them. The fields that do not
// fit on a page outlive the request. Their text is kept once, in UTF-8, which takes half the
// memory of the driver's UTF-16 for nearly every text: a dialog of tens of thousands of long
// fields holds them beside the request's own copy. Each measurement or drawing converts one.
struct selection_field {
  tstring id;
  std::string text;
  tstring checked;
  tstring required;
};

// One check box on the display.
struct selection_checkbox {
  tstring field_id;
  int32_t hot_spot_id = -1;
  int32_t checked = 0;
  int32_t required = 0;
  int32_t x = 0;
  int32_t y = 0;
};

// What "TOKEN_CMD_SIGNATURE_START" brings, its texts where the request holds them.
struct signature_start_params {
  std::wstring_view field_name;
  std::wstring_view custom_text;
  std::wstring_view pad_encryption;
  std::wstring_view doc_hash;
  std::wstring_view encryption_cert;
  std::wstring_view dialog_image;
  int32_t layout_id = -1;
  std::vector<text_block> text_blocks;
};

}  // namespace websocket::applications::vtpadserver
