// Parameter and result keys that only the direct pad commands use.
#pragma once

namespace websocket::applications::vtpadserver::api_tokens {

// Each key's text is the identifier's own name, so the JSON key a page sends is spelled exactly
// like the constant.
inline constexpr const wchar_t* TOKEN_PARAM_BITMAP = L"TOKEN_PARAM_BITMAP";
inline constexpr const wchar_t* TOKEN_PARAM_BOTTOM = L"TOKEN_PARAM_BOTTOM";
inline constexpr const wchar_t* TOKEN_PARAM_DURATION_LIST = L"TOKEN_PARAM_DURATION_LIST";
inline constexpr const wchar_t* TOKEN_PARAM_ENABLE = L"TOKEN_PARAM_ENABLE";
inline constexpr const wchar_t* TOKEN_PARAM_ERASE = L"TOKEN_PARAM_ERASE";
inline constexpr const wchar_t* TOKEN_PARAM_FONT_COLOR = L"TOKEN_PARAM_FONT_COLOR";
inline constexpr const wchar_t* TOKEN_PARAM_ID = L"TOKEN_PARAM_ID";
// The result key under which both image commands put their base64 bytes.
inline constexpr const wchar_t* TOKEN_PARAM_IMAGE = L"TOKEN_PARAM_IMAGE";
inline constexpr const wchar_t* TOKEN_PARAM_MODE = L"TOKEN_PARAM_MODE";
inline constexpr const wchar_t* TOKEN_PARAM_NAME = L"TOKEN_PARAM_NAME";
// Read by the signature-image and display-image commands and passed straight to the driver, -1
// when absent.
inline constexpr const wchar_t* TOKEN_PARAM_OPTIONS = L"TOKEN_PARAM_OPTIONS";
inline constexpr const wchar_t* TOKEN_PARAM_PEN_COLOR = L"TOKEN_PARAM_PEN_COLOR";
// Read as a whole number for the signature image and passed to the driver unchanged.
inline constexpr const wchar_t* TOKEN_PARAM_RESOLUTION = L"TOKEN_PARAM_RESOLUTION";
inline constexpr const wchar_t* TOKEN_PARAM_RIGHT = L"TOKEN_PARAM_RIGHT";
inline constexpr const wchar_t* TOKEN_PARAM_ROTATION = L"TOKEN_PARAM_ROTATION";
inline constexpr const wchar_t* TOKEN_PARAM_SIZE = L"TOKEN_PARAM_SIZE";
inline constexpr const wchar_t* TOKEN_PARAM_SLIDE_LIST = L"TOKEN_PARAM_SLIDE_LIST";
inline constexpr const wchar_t* TOKEN_PARAM_SPEED = L"TOKEN_PARAM_SPEED";
inline constexpr const wchar_t* TOKEN_PARAM_STORE_ID = L"TOKEN_PARAM_STORE_ID";
inline constexpr const wchar_t* TOKEN_PARAM_TARGET = L"TOKEN_PARAM_TARGET";
inline constexpr const wchar_t* TOKEN_PARAM_TOP = L"TOKEN_PARAM_TOP";

}  // namespace websocket::applications::vtpadserver::api_tokens
