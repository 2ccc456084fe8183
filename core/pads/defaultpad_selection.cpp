// The selection dialog before its screen exists: the request is answered as a command the
// pad cannot serve, and no hot spot of it can be on the display.
#include "pads/defaultpad.hpp"
#include "protocol/tokens.hpp"
#include "protocol/trace.hpp"

namespace websocket::applications::vtpadserver {

void defaultpad::selection_dialog(const std::vector<selection_field>&) {
  request_not_supported(tokens::TOKEN_CMD_SELECTION_DIALOG);
}

void defaultpad::selection_hot_spot_pressed(int32_t id) {
  utilities::trace(L"WARNING: selection hot spot pressed without a selection dialog, id: " + std::to_wstring(id));
}

}  // namespace websocket::applications::vtpadserver
