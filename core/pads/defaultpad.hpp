// The open pad of a session in default mode: the ready-made signing screen and selection
// dialog, drawn from the images built into the module, and the events of their buttons.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "pads/defaultpad_records.hpp"
#include "pads/pad.hpp"
#include "pads/pad_bitmap.hpp"
#include "win_types.h"

namespace websocket::applications::vtpadserver {

class defaultpad : public pad {
 public:
  // The images of each pad group, by what they show.
  enum class bitmap_kind { background, title_bar, cancel, retry, ok, checked_box, empty_box };

  static constexpr int32_t first_bitmap_id = 101;
  static constexpr int32_t bitmap_count = 34;
  static constexpr std::size_t layout_target_count = 30;

  // For an index that the driver (or the Wacom support) has opened. Library errors do not
  // fail it: they stay in the members, for open_pad to answer with.
  defaultpad(session* owner, int32_t index, json_interface_versioning* versioning);
  ~defaultpad() override;

  void handle_request(const tptree& request) override;
  void sensor_hot_spot_pressed(int32_t id) override;

  int32_t pad_type() const { return pad_type_; }
  const char16_t* firmware_version() const { return firmware_version_.data(); }
  int32_t display_width() const { return display_width_; }
  int32_t display_height() const { return display_height_; }
  int32_t dialog_width() const { return dialog_width_; }
  int32_t dialog_height() const { return dialog_height_; }
  double display_resolution() const { return display_resolution_; }
  int32_t sampling_rate() const { return sampling_rate_; }

  // 40 for group A, 56 for B to D, the height of image 112 for E (0 when it did not load),
  // 0 for a type in no group.
  int32_t title_bar_height() const;

  // The image id for this pad's group; 0 when the pad type is in no group.
  int32_t pad_bitmap_id(bitmap_kind kind) const;
  // The decoded image, or null when its resource was missing.
  const pad_bitmap* bitmap(int32_t id) const;

  // Draws one image at (x, y): the library's result, -1 when the image is missing or
  // cannot be converted.
  int32_t draw_pad_bitmap(int32_t id, int32_t x, int32_t y);
  // Draws one image and makes its area a hot spot whose id goes to `hot_spot`.
  int32_t add_button_hot_spot(int32_t id, int32_t x, int32_t y, int32_t& hot_spot);
  // Removes the signing rectangle and all hot spots before a screen is drawn.
  int32_t clear_sign_area();

  // Decodes an image file held in memory into a bitmap over white; null on failure.
  // The caller deletes the handle.
  static void get_image_hbitmap(std::span<const uint8_t> bytes, HBITMAP& bitmap);

 protected:
  void load_pad_bitmaps();
  void release_pad_bitmaps();

  // The requests of the signing screen and the selection dialog.
  void signature_start(const signature_start_params& params);
  void signature_stop();
  void signature_confirm();
  void signature_retry();
  void signature_cancel();
  void signature_sign_data();
  void signature_image(const tstring& file_type, const tstring& pen_width);
  void signing_cert();
  void selection_dialog(std::vector<selection_field> fields);

  // Hot spots of the signing screen and of the selection dialog.
  void signing_button_pressed(const wchar_t* event_cmd);
  void selection_hot_spot_pressed(int32_t id);

  // The selection dialog's screen; each returns a library code, negative ends the step.
  // The largest font size (12 to 40) at which the fields fit, into selection_font_size_.
  int32_t fit_selection_font(const std::vector<selection_field>& fields);
  // Draws the fields that fit on one page and moves the rest into pending_fields_, once the
  // drawing has found them.
  int32_t show_selection_page(std::vector<selection_field>& fields);
  int32_t draw_selection_title_bar(int32_t& bar_height);
  // Draws fields until one does not fit; `page_end` is then that field.
  int32_t draw_selection_fields(const std::vector<selection_field>& fields, int32_t bar_height, std::size_t& page_end);
  // The dialog's buttons and boxes pressed on the pad.
  void selection_confirm_pressed();
  void selection_checkbox_pressed(selection_checkbox& box);
  // An event of the dialog, or the trace that the session's interface does not know it.
  void send_selection_event(tptree& message);

  // A response with the command's origin and a code (with its description when negative).
  void respond(const tstring& cmd, int32_t code);
  // The same with result keys already in `response` after its type and origin.
  void respond(tptree& response, int32_t code);
  static tptree response_for(const tstring& cmd);
  // The same with the bytes in base64 under `key` when the code is not negative, after the origin
  // or before the type. Images and signature data go this way: written straight to the wire's
  // bytes, they cost no tree and no wide text.
  enum class bytes_place { after_origin, first };
  void respond_with_bytes(const tstring& cmd, const wchar_t* key, std::vector<uint8_t> bytes, int32_t code,
                          bytes_place place = bytes_place::after_origin);

  // The signing screen; each returns a library code, negative ends the set-up.
  int32_t setup_signing_screen(signature_start_params params);
  int32_t draw_signing_buttons(int32_t& bar_height);
  int32_t fit_text_blocks(signature_start_params& params, int32_t bar_height, uint32_t& alignment, int32_t& option);
  int32_t draw_text_blocks(const signature_start_params& params, int32_t pass, int32_t& memory, uint32_t alignment,
                           int32_t option);
  int32_t draw_dialog_image(const signature_start_params& params);

  // Reads "TOKEN_PARAM_TEXT_LAYOUT"; false when the request has been answered already.
  bool read_text_layout(const tptree& request, signature_start_params& params);

  int32_t pad_type_ = 0;
  std::array<char16_t, 16> firmware_version_{};
  int32_t display_width_ = 0;
  int32_t display_height_ = 0;
  int32_t dialog_width_ = 0;
  int32_t dialog_height_ = 0;
  double display_resolution_ = -5.0;
  int32_t sampling_rate_ = 0;
  int32_t display_target_ = -1;
  std::array<int32_t, layout_target_count> layout_targets_;
  std::vector<selection_field> pending_fields_;
  int32_t selection_font_size_ = 12;
  int32_t selection_target_ = -1;
  int32_t ok_hot_spot_ = -1;
  int32_t cancel_hot_spot_ = -1;
  int32_t retry_hot_spot_ = -1;
  int32_t selection_confirm_hot_spot_ = -1;
  int32_t selection_cancel_hot_spot_ = -1;
  std::vector<selection_checkbox> checkboxes_;
  std::array<std::unique_ptr<pad_bitmap>, bitmap_count> bitmaps_;

  // The request thread and the event thread both change the screen state (hot-spot ids,
  // check boxes, pending fields): one at a time.
  std::recursive_mutex screen_mutex_;
};

// The pad group (A to E) of a pad type; 0 for a type in no group.
char pad_group(int32_t pad_type);

}  // namespace websocket::applications::vtpadserver
