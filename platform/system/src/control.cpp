/*
 * Holds the answers that tests fix for the computer name, the user name and the UI language. One
 * mutex guards all three, so setters and readers on different threads always see whole values.
 * Setting an empty optional clears an answer, and the system's own answer is then used again.
 */
#include <mutex>

#include "control_state.hpp"
#include "system_control.h"

namespace {

std::mutex state_mutex;
// Empty means no fixed answer.
std::optional<std::wstring> computer_name;
std::optional<std::wstring> user_name;
std::optional<uint16_t> ui_language;

}  // namespace

namespace vtpad_system_control {

void set_computer_name(std::optional<std::wstring> name) {
  std::lock_guard lock(state_mutex);
  computer_name = std::move(name);
}

void set_user_name(std::optional<std::wstring> name) {
  std::lock_guard lock(state_mutex);
  user_name = std::move(name);
}

void set_ui_language(std::optional<uint16_t> language) {
  std::lock_guard lock(state_mutex);
  ui_language = language;
}

}  // namespace vtpad_system_control

namespace vtpad_system_detail {

// Returns a copy taken under the lock, so the caller keeps its value even if another thread sets a
// new one.
std::optional<std::wstring> computer_name_override() {
  std::lock_guard lock(state_mutex);
  return computer_name;
}

std::optional<std::wstring> user_name_override() {
  std::lock_guard lock(state_mutex);
  return user_name;
}

std::optional<uint16_t> ui_language_override() {
  std::lock_guard lock(state_mutex);
  return ui_language;
}

}  // namespace vtpad_system_detail
