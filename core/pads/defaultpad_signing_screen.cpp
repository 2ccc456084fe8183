// The signing screen: encryption set-up, title bar with its three buttons, the page's texts
// fitted into their blocks, the dialog image and the signing rectangle.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "VTPadLib.h"
#include "bitmap_handle.h"
#include "device/device_facade.hpp"
#include "pads/defaultpad.hpp"
#include "pads/defaultpad_layout.hpp"
#include "pads/text_block_fitting.hpp"
#include "protocol/trace.hpp"
#include "session/json_interface_versioning.hpp"
#include "utilities/base64.hpp"
#include "utilities/iequals.hpp"
#include "utilities/utf.hpp"

namespace websocket::applications::vtpadserver {

namespace {

// Bit of VTDeviceGetCapabilities' result that an encrypted start needs; without it the start
// answers -25.
constexpr int32_t encryption_capability = 0x40;

// Types accepted even when pad_group gives 0: setup_signing_screen gives them the fixed hot spot
// ids 1, 2 and 3 and draws no buttons.
bool is_wacom_type(int32_t type) { return type == 300 || type == 500 || type == 520; }

struct rect {
  int32_t x, y, width, height;
};

// Placement of the field name and the custom text when the request brings no text blocks; both
// blocks share the group's one font size.
struct default_layout {
  int32_t font_size;
  rect field_name;
  rect custom_text;
};

// Any group other than A to D takes the last layout; fit_text_blocks calls this only with a
// nonzero group.
default_layout default_layout_of(char group) {
  switch (group) {
    case 'A': return {20, {15, 43, 285, 18}, {15, 110, 265, 18}};
    case 'B': return {40, {40, 86, 570, 40}, {40, 350, 520, 40}};
    case 'C': return {40, {40, 86, 720, 40}, {40, 350, 670, 40}};
    case 'D': return {40, {40, 86, 1200, 50}, {40, 640, 670, 50}};
    default: return {40, {20, 120, 730, 30}, {20, 1316, 730, 30}};
  }
}

// The block starts at the layout's size and may grow to 40; its font name and style stay as
// text_block holds them by default.
text_block default_block(std::wstring_view text, int32_t font_size, const rect& where) {
  text_block block;
  block.text = text;
  block.max_font_size = 40;
  block.font_size = font_size;
  block.x = where.x;
  block.y = where.y;
  block.pixel_width = where.width;
  block.pixel_height = where.height;
  return block;
}

// The area for page-defined blocks, below a title bar `bar` pixels high.
std::optional<text_area> text_area_of(char group, int32_t width, int32_t height, int32_t bar) {
  // Example: group B on a display of 800 by 480 with a bar of 60 gives an area of 52, 94, 748 and
  // 331.
  switch (group) {
    case 'A': return text_area{25, bar + 5.0, width - 25.0, height - 53.0};
    case 'B': case 'C': case 'D': return text_area{52, bar + 34.0, width - 52.0, height - 149.0};
    case 'E': return text_area{30, bar + 100.0, width - 30.0, height - 237.0};
    default: return std::nullopt;
  }
}

// Converts the font name on each call, unlike driver_text_measure, which converts once per block.
int32_t set_block_font(const text_block& block, int32_t size) {
  return VTDisplaySetFont(utilities::to_utf16(block.font_name).c_str(), size, block.font_style);
}

// Measures each block's text at the block's width; the texts are converted once per block.
class driver_text_measure final : public text_block_measure {
 public:
  // Called by place_and_fit_text_blocks; the name and text are converted again only when another
  // block arrives.
  int32_t set_font(const text_block& block, int32_t size) override {
    convert(block);
    return VTDisplaySetFont(font_name_.c_str(), size, block.font_style);
  }

  // The same arguments as the measuring call in draw_selection_fields, at the block's width; a
  // negative result is the driver's code.
  int32_t text_height(const text_block& block) override {
    convert(block);
    return VTDisplaySetTextInRect(block.x, block.y, block.pixel_width, 1, 0, text_.c_str(), 1);
  }

 private:
  void convert(const text_block& block) {
    // Compared by address, so one conversion serves for as long as the same block object is
    // passed.
    if (&block == converted_for_) return;
    font_name_ = utilities::to_utf16(block.font_name);
    text_ = utilities::to_utf16(block.text);
    converted_for_ = &block;
  }

  // Null at first, so the first block is always converted.
  const text_block* converted_for_ = nullptr;
  std::u16string font_name_;
  std::u16string text_;
};

}  // namespace

// params is a copy: the default blocks that fit_text_blocks adds stay out of the caller's request.
int32_t defaultpad::setup_signing_screen(signature_start_params params) {
  const bool wacom = wacom_mode();
  int32_t code = 0;
  // Compared without regard to case; any other value turns encryption off, and signature_sign_data
  // then answers with the plain sign data.
  if (utilities::iequals(params.pad_encryption, L"TRUE")) {
    if (versioning_->below(json_interface_versioning::entry::v1_3_0_0)) return -25;
    // In wacom_mode the capabilities count as 0, so an encrypted start answers -25 there.
    const int32_t capabilities = wacom ? 0 : VTDeviceGetCapabilities(index_);
    if (capabilities < 0) return capabilities;
    if ((capabilities & encryption_capability) == 0) return -25;
    if (!params.encryption_cert.empty()) {
      const auto cert = utilities::decode_base64(params.encryption_cert);
      if ((code = VTRSASetEncryptionCert(cert.data(), static_cast<int32_t>(cert.size()))) < 0) return code;
    }
    if (!params.doc_hash.empty()) {
      const auto hash = utilities::decode_base64(params.doc_hash);
      // The hash length picks the call's second argument: 20 bytes pass 0, 32 bytes pass 1, and
      // any other length answers -3.
      if (hash.size() == 20)
        code = VTRSASetHash(hash.data(), 0, 0, 20);
      else if (hash.size() == 32)
        code = VTRSASetHash(hash.data(), 1, 0, 32);
      else
        return -3;
      if (code < 0) return code;
    }
    // Set only once the certificate and hash were accepted; an earlier return keeps the previous
    // value.
    encryption_enabled_ = 1;
  } else {
    encryption_enabled_ = 0;
  }

  if ((code = clear_sign_area()) < 0) return code;

  // An unknown memory (-1) becomes 1 in wacom_mode or on connection type 1, so -1 reaches
  // VTDisplaySetTarget only on other connections.
  if (display_target_ == -1 && (wacom || VTDeviceGetConnectionType(index_) == 1)) display_target_ = 1;
  code = wacom ? 0 : VTDisplaySetTarget(display_target_);
  if (code < 0) return code;  // the memory in use stays what it was, for the next start
  display_target_ = code;
  // The memory the constant blocks are drawn into; it becomes 1 once that screen has been copied
  // there.
  int32_t memory = code;

  int32_t bar = 0;
  // Pads with a group draw the background and buttons and set the bar height; the other accepted
  // types keep a bar of 0, so their blocks and signing rectangle start at the top.
  if (pad_group(pad_type_) != 0) {
    if ((code = draw_signing_buttons(bar)) < 0) return code;
  } else if (is_wacom_type(pad_type_)) {
    ok_hot_spot_ = 1;
    retry_hot_spot_ = 2;
    cancel_hot_spot_ = 3;
  } else {
    utilities::trace(L"WARNING: pad type is UNKNOWN", trace_label_);
    return -25;
  }

  uint32_t alignment = 0;
  int32_t option = 0;
  if ((code = fit_text_blocks(params, bar, alignment, option)) < 0) return code;
  // Pass 1 draws the constant blocks into the layout's memory; the screen is then brought to
  // memory 1, where the dialog image and pass 0's blocks go on top.
  if ((code = draw_text_blocks(params, 1, memory, alignment, option)) < 0) return code;
  if (memory != 1) {
    if ((code = display_set_target(1)) < 0) return code;
    if ((code = display_set_image_from_store(memory)) < 0) return code;
    memory = 1;
  }
  if ((code = draw_dialog_image(params)) < 0) return code;
  if ((code = draw_text_blocks(params, 0, memory, alignment, option)) < 0) return code;
  // The signing rectangle starts at the bar's height, below the buttons.
  if ((code = wacom ? 0 : VTSensorSetSignRect(0, bar, 0, 0)) < 0) return code;
  if ((code = display_set_target(0)) < 0) return code;
  return display_set_image_from_store(1);
}

// Background at the origin, then cancel, retry and OK in the bar's left, middle and right thirds,
// each hot spot id stored in its member.
int32_t defaultpad::draw_signing_buttons(int32_t& bar_height) {
  const int32_t background = pad_bitmap_id(bitmap_kind::background);
  // An id of 0 means no background for this pad, answered as -19.
  if (background == 0) return -19;
  int32_t code = draw_pad_bitmap(background, 0, 0);
  if (code < 0) return code;
  if (display_width_ < 0) return display_width_;
  bar_height = title_bar_height();

  const int32_t cancel = pad_bitmap_id(bitmap_kind::cancel);
  const pad_bitmap* cancel_image = bitmap(cancel);
  if (cancel_image == nullptr) return -19;
  const title_bar_buttons buttons = place_title_bar_buttons(display_width_, bar_height, *cancel_image);
  const auto add_button = [&](bitmap_kind kind, int32_t third, int32_t& hot_spot) {
    const int32_t id = pad_bitmap_id(kind);
    if (bitmap(id) == nullptr) return -19;
    // Rounded down here, while the selection dialog rounds half up: a left of 100.5 lands at 100.
    return add_button_hot_spot(id, static_cast<int32_t>(std::floor(buttons.left(third))), buttons.y, hot_spot);
  };
  if ((code = add_button(bitmap_kind::cancel, 0, cancel_hot_spot_)) < 0) return code;
  if ((code = add_button(bitmap_kind::retry, 1, retry_hot_spot_)) < 0) return code;
  return add_button(bitmap_kind::ok, 2, ok_hot_spot_);
}

int32_t defaultpad::fit_text_blocks(signature_start_params& params, int32_t bar_height, uint32_t& alignment,
                                    int32_t& option) {
  const char group = pad_group(pad_type_);
  // Without page blocks the two default blocks are added with alignment 3 and option 0; page
  // blocks are drawn with alignment 0 and option 1.
  if (params.text_blocks.empty()) {
    alignment = 3;
    option = 0;
    if (group == 0) {
      // Types accepted without a group get no default blocks and go on with 0.
      if (is_wacom_type(pad_type_)) return 0;
      utilities::trace(L"WARNING: pad type is UNKNOWN", trace_label_);
      return -25;
    }
    const default_layout layout = default_layout_of(group);
    params.text_blocks.push_back(default_block(params.field_name, layout.font_size, layout.field_name));
    params.text_blocks.push_back(default_block(params.custom_text, layout.font_size, layout.custom_text));
    return 0;
  }

  if (display_height_ < 0) return display_height_;
  alignment = 0;
  option = 1;
  const std::optional<text_area> area = text_area_of(group, display_width_, display_height_, bar_height);
  if (!area) {
    utilities::trace(L"WARNING: pad type is UNKNOWN", trace_label_);
    return -25;
  }
  // In wacom_mode the blocks are placed with no measure object and a height of 0, and the screen
  // goes on with 0.
  if (wacom_mode()) {
    place_and_fit_text_blocks(params.text_blocks, *area, nullptr, 0);
    return 0;
  }
  driver_text_measure measure;
  return place_and_fit_text_blocks(params.text_blocks, *area, &measure, display_height_);
}

int32_t defaultpad::draw_text_blocks(const signature_start_params& params, int32_t pass, int32_t& memory,
                                     uint32_t alignment, int32_t option) {
  const bool wacom = wacom_mode();
  int32_t code = 0;
  const int32_t layout = params.layout_id;
  // Only pass 1 with a layout id inside layout_targets_ chooses a stored memory; any other pass or
  // id draws into `memory` as given.
  if (pass == 1 && layout >= 0 && layout < static_cast<int32_t>(layout_target_count)) {
    auto& target = layout_targets_[static_cast<std::size_t>(layout)];
    if (memory == 1) {
      target = 1;
    } else {
      // Each entry up to this layout takes the memory VTDisplaySetTarget returns for it, and the
      // walk stops at the first that comes back as 1, which this layout then also gets. Example:
      // layout 2, entries answering 3 then 1, leaves entry 2 at 1 without its own call.
      if (target == -1) {
        if (selection_target_ == -1) {
          if ((code = display_set_target(-1)) < 0) return code;
          selection_target_ = code;
        }
        for (int32_t i = 0; i <= layout; ++i) {
          auto& entry = layout_targets_[static_cast<std::size_t>(i)];
          code = wacom ? 0 : VTDisplaySetTarget(entry);
          if (code < 0) return code;
          entry = code;
          if (code == 1) {
            target = 1;
            break;
          }
        }
      } else if ((code = display_set_target(target)) < 0) {
        return code;
      }
      // The screen held in `memory` is brought into the chosen memory before `memory` is switched
      // to it.
      if ((code = wacom ? 0 : VTDisplaySetImageFromStore(memory)) < 0) return code;
    }
    memory = target;
  }
  // In wacom_mode nothing is drawn; the code from choosing the memory is returned.
  if (wacom) return code;
  for (std::size_t i = 0; i < params.text_blocks.size(); ++i) {
    const text_block& block = params.text_blocks[i];
    // Empty texts and blocks of the other pass are skipped.
    if (block.text.empty() || int32_t{block.constant} != pass) continue;
    // A block placed once the area was full, or whose width rounds to nothing, has no room; the
    // pad would take its width or height of 0 as reaching to the display's edge. The screen is
    // still shown, so the trace is what tells the page's author where the text went.
    if (block.pixel_width <= 0 || block.pixel_height <= 0) {
      utilities::trace(L"WARNING: text block ", i, L" has no room and is not drawn, rectangle: ", block.x, L", ",
                       block.y, L", ", block.pixel_width, L", ", block.pixel_height, trace_label_);
      continue;
    }
    // Set for each block, as blocks can differ in font, size and style.
    if ((code = set_block_font(block, block.font_size)) < 0) return code;
    code = VTDisplaySetTextInRect(block.x, block.y, block.pixel_width, block.pixel_height, alignment,
                                  utilities::to_utf16(block.text).c_str(), option);
    if (code < 0) return code;
  }
  // The last driver code, or the memory choice's code when no block was drawn.
  return code;
}

int32_t defaultpad::draw_dialog_image(const signature_start_params& params) {
  // Without an image nothing is drawn and the answer is 0.
  if (params.dialog_image.empty()) return 0;
  HBITMAP image = nullptr;
  get_image_hbitmap(utilities::decode_base64(params.dialog_image), image);
  // The image's top edge sits dialog_height_ above the bottom: 480 and 100 put it at 380. The
  // handle is deleted whether or not drawing succeeded.
  const int32_t code = VTDisplaySetImage(0, display_height_ - dialog_height_, image);
  if (image != nullptr) imaging::delete_bitmap(image);
  return code;
}

}  // namespace websocket::applications::vtpadserver
