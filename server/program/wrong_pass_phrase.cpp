/*
 * Builds the error text around the key path and the certificate path, then shows it in an error
 * box with no owner window.
 */
#include "program/wrong_pass_phrase.hpp"

#include "win_message_box.h"

namespace websocket::applications::vtpadserver {

void show_wrong_pass_phrase_box(const tstring& key_path, const tstring& certificate_path) {
  const tstring text = L"The password for the private key:\n(\"" + key_path + L"\")\n" +
                       L"of server certificate \"127.0.0.1\":\n(\"" + certificate_path +
                       L"\")\nis false.\n\n" + L"The right password is required in order to operate this software!";
  // MB_SYSTEMMODAL keeps the box on top without an owner window, and MessageBoxW blocks this
  // thread until the user closes the box.
  MessageBoxW(nullptr, text.c_str(), L"Vantorel WebSocket Pad Server", MB_ICONERROR | MB_SYSTEMMODAL);
}

}  // namespace websocket::applications::vtpadserver
