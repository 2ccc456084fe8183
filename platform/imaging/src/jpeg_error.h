// libjpeg reports fatal errors through a callback that must not return: it jumps back to the
// caller's set-up point instead, and warnings are dropped.
#pragma once

#include <cstdio>
#include <csetjmp>

#include <jpeglib.h>

namespace imaging::detail {

struct jpeg_error_jump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

inline void jpeg_jump_on_error(j_common_ptr info) {
  std::longjmp(reinterpret_cast<jpeg_error_jump*>(info->err)->jump, 1);
}

inline void jpeg_quiet(j_common_ptr) {}

inline jpeg_error_mgr* install_jpeg_error_jump(jpeg_error_jump& error) {
  jpeg_error_mgr* manager = jpeg_std_error(&error.manager);
  manager->error_exit = jpeg_jump_on_error;
  manager->output_message = jpeg_quiet;
  return manager;
}

}  // namespace imaging::detail
