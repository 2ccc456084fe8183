/*
 * Writes a request's return code into a reply, as a property tree or a json_builder, through one
 * helper so both forms carry the same members in one order: the code first, then a description for
 * a negative code.
 */
#include "protocol/return_code.hpp"

#include <utility>

#include "protocol/json_builder.hpp"
#include "protocol/tokens.hpp"
#include "protocol/tree_text.hpp"
#include "utilities/error_description.hpp"
#include "utilities/integer_text.hpp"

namespace utilities {

namespace {

// The code, then for a negative one its description, each handed to put(key, text).
template <class Put>
void put_code_and_description(int32_t code, Put put) {
  using namespace websocket::applications::vtpadserver::tokens;
  put(TOKEN_PARAM_RETURN_CODE, to_tstring(code));
  if (code < 0) {
    tstring description;
    get_error_description(code, description);
    put(TOKEN_PARAM_ERROR_DESCRIPTION, std::move(description));
  }
}

}  // namespace

void put_return_code(tptree& reply, int32_t code) {
  put_code_and_description(code, [&reply](const wchar_t* key, tstring text) { put_text(reply, key, std::move(text)); });
}

void put_return_code(json_builder& reply, int32_t code) {
  // The builder writes members in call order, so the code always precedes its description.
  put_code_and_description(code, [&reply](const wchar_t* key, const tstring& text) { reply.text(key, text); });
}

}  // namespace utilities
