/*
 * Writes status and error text, converted by wide_to_ansi, to standard output or standard error.
 */
#include "program/console.hpp"

#include <iostream>
#include <mutex>

#include "utilities/ansi.hpp"

namespace websocket::applications::vtpadserver {

void console_write(console_stream stream, const tstring& text, int line_ends) {
  // One mutex for both streams, so lines from the main thread and the worker never interleave.
  static std::mutex console_mutex;
  std::ostream& out = stream == console_stream::output ? std::cout : std::cerr;
  std::lock_guard lock(console_mutex);
  out << utilities::wide_to_ansi(text);
  for (int i = 0; i < line_ends; ++i) out << '\n';
  // Flushed each time, so text appears at once even when the streams are redirected.
  out.flush();
}

}  // namespace websocket::applications::vtpadserver
