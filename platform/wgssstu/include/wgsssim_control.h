/* Test control of the simulated Wacom STU library (libwgssSTU.so), called in process.
   Without configuration there is no tablet; WGSSSIM_TABLETS (see README.md) or
   wgsssim_configure() describes the tablets. */
#ifndef VTPAD_WGSSSIM_CONTROL_H
#define VTPAD_WGSSSIM_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces the tablets, the forced results and the call log; text as WGSSSIM_TABLETS.
   0, or -1 for a text that does not parse (the tablets are then none). */
int32_t wgsssim_configure(const char* tablets);

struct wgsssim_pen_sample {
  uint8_t in_range;
  uint8_t touching;
  uint16_t pressure;
  uint16_t x; /* sensor units */
  uint16_t y;
};

/* Queues one report per sample to every queue of tablet `index`, as 8- or 10-byte pen
   records. 0, or -1 for an unknown tablet or record size. */
int32_t wgsssim_pen(uint32_t index, const struct wgsssim_pen_sample* samples, size_t count, uint32_t record_size);
/* Waits until every queued report has been read and released; 0, or -1 when `timeout_ms` went by
   without a report being released (a busy machine only slows the reader down). */
int32_t wgsssim_wait_idle(int32_t timeout_ms);
/* The tablet is gone: reads of its queues answer 12. */
int32_t wgsssim_disconnect(uint32_t index);

/* Non-zero: reads that wait no longer ask their predicate, as a read blocked in the device
   would; they end only with a report or a pull. 0 lets them ask again. Cleared by configure. */
void wgsssim_hold_reads(int32_t held);
/* Entry `offset` (or 0 for WacomGSS_getFunctionTable) answers `result` from now on;
   result 0 removes the forcing. */
void wgsssim_force_result(uint32_t offset, int32_t result);

/* The latest calls of the table's entries in order, by offset: the log keeps the last
   WGSSSIM_CALLS_KEPT. Copies at most `max`; returns how many it holds. */
#define WGSSSIM_CALLS_KEPT 10000
size_t wgsssim_calls(uint32_t* offsets, size_t max);
void wgsssim_clear_calls(void);

struct wgsssim_tablet_state {
  int32_t attached; /* a tablet object holds a connection to it */
  int32_t inking; /* last value given to entry 0x1A0 */
  int32_t mode; /* last value given to entry 0x1D8, -1 before */
  uint16_t pen_area[4];
  int32_t images_written;
  int32_t image_mode; /* of the last image */
  uint32_t image_size;
  int32_t queues; /* queues alive */
};
int32_t wgsssim_get_tablet_state(uint32_t index, struct wgsssim_tablet_state* state);
/* Copies the last image written to the tablet; returns its size. */
uint32_t wgsssim_image(uint32_t index, uint8_t* buffer, uint32_t size);

/* Blocks handed out and not yet released with WacomGSS_free (tables, lists, records, reports). */
int32_t wgsssim_live_blocks(void);

#ifdef __cplusplus
}
#endif

#endif
