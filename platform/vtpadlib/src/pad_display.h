// The display side of one pad: its image memories (0 is what the signer sees, 1 the working
// memory, 2 and up stores that VTDisplaySetTarget(-1) hands out), the current target and
// the drawing settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display_memory.h"
#include "geometry.h"
#include "text_painter.h"
#include "win_types.h"

namespace vtpadsim {

struct pen_settings {
  int32_t width = 2;
  uint32_t rgb = 0x000080;
};

class pad_display {
 public:
  pad_display(int32_t width, int32_t height, int32_t memories);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t memory_count() const { return static_cast<int32_t>(memories_.size()); }
  const display_memory& memory(int32_t id) const;  // throws error(no_such_memory)
  const display_memory& target_memory() const { return memories_[static_cast<std::size_t>(target_)]; }
  display_memory& target_memory() { return memories_[static_cast<std::size_t>(target_)]; }
  int32_t target() const { return target_; }

  // -1 hands out the next free store, 1 when none is left (or stores are not used at all).
  int32_t set_target(int32_t target, bool stores_usable);
  void copy_from_store(int32_t store);
  void draw_bitmap(int32_t x, int32_t y, HBITMAP bitmap);
  void set_font(const std::string& name, int32_t size, int32_t style);
  void set_font_color(int32_t colorref);
  int32_t text_in_rect(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t alignment,
                       const std::u16string& text, int32_t options);
  void text_at(int32_t x, int32_t y, uint32_t alignment, const std::u16string& text);
  void erase_rect(int32_t left, int32_t top, int32_t width, int32_t height);
  void erase();
  void config_pen(int32_t width, int32_t colorref);
  const pen_settings& pen() const { return pen_; }
  // Ink of the signer's pen on memory 0, in display pixels.
  void draw_ink(double x0, double y0, double x1, double y1);
  void snapshot_visible();
  void restore_visible();

  void set_overlay(int32_t left, int32_t top, int32_t width, int32_t height);
  void set_scroll_pos(int32_t x, int32_t y);
  std::pair<int32_t, int32_t> scroll_pos() const { return {scroll_x_, scroll_y_}; }
  // Moves the scroll position; true when it changed.
  bool scroll_by(int32_t dx, int32_t dy);
  int32_t scroll_speed() const { return scroll_speed_; }
  void set_scroll_speed(int32_t speed);
  int32_t rotation() const { return rotation_; }
  void set_rotation(int32_t rotation);

  void set_standby_image(HBITMAP bitmap);
  const std::u16string& standby_id() const { return standby_id_; }
  void config_slide_show(const std::u16string& slides, const std::u16string& durations);

  // Releases the stores handed out by set_target(-1); done when the pad is opened.
  void reset_store_allocation();

 private:
  int32_t width_;
  int32_t height_;
  std::vector<display_memory> memories_;
  std::vector<bool> handed_out_;
  int32_t target_ = 0;
  font_spec font_;
  pen_settings pen_;
  std::optional<display_memory> snapshot_;
  rect overlay_{};
  int32_t scroll_x_ = 0;
  int32_t scroll_y_ = 0;
  int32_t scroll_speed_ = 10;
  int32_t rotation_ = 0;
  std::u16string standby_id_;
  std::vector<int32_t> slides_;
  std::vector<int32_t> durations_;
};

// COLORREF 0x00BBGGRR as the callers pass colours, to 0x00RRGGBB.
uint32_t colorref_to_rgb(int32_t colorref);

}  // namespace vtpadsim
