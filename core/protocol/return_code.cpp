#include "protocol/return_code.hpp"

#include "protocol/tokens.hpp"
#include "protocol/tree_text.hpp"
#include "utilities/error_description.hpp"
#include "utilities/integer_text.hpp"

namespace utilities {

void put_return_code(tptree& reply, int32_t code) {
  using namespace websocket::applications::vtpadserver::tokens;
  put_text(reply, TOKEN_PARAM_RETURN_CODE, to_tstring(code));
  if (code < 0) {
    tstring description;
    get_error_description(code, description);
    put_text(reply, TOKEN_PARAM_ERROR_DESCRIPTION, description);
  }
}

}  // namespace utilities
