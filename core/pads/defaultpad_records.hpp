// The records that the default pad's request handler fills and its screens use.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/tstring.hpp"

namespace websocket::applications::vtpadserver {

// One text on the signing screen.
struct text_block {
  tstring text;
  double width = 0.0;   // fraction 0 to 1 of the text area
  double height = 0.0;  // fraction 0 to 1 of the text area
  int32_t x = 0;        // the block's rectangle in display pixels
  int32_t y = 0;
  int32_t pixel_width = 0;
  int32_t pixel_height = 0;
  int32_t font_style = 0;  // 1 bold, 2 underline, 4 italic
  tstring font_name = L"Arial";
  int32_t max_font_size = 12;
  int32_t font_size_id = -1;
  int32_t font_size = 12;
  bool constant = false;
};

// One entry of "TOKEN_PARAM_FIELD_LIST", the texts as the page sent them.
struct selection_field {
  tstring id;
  tstring text;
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

// What "TOKEN_CMD_SIGNATURE_START" brings.
struct signature_start_params {
  tstring field_name;
  tstring custom_text;
  tstring pad_encryption;
  tstring doc_hash;
  tstring encryption_cert;
  tstring dialog_image;
  int32_t layout_id = -1;
  std::vector<text_block> text_blocks;
};

}  // namespace websocket::applications::vtpadserver
