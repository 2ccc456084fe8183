// HRESULTs that image rendering and encoding raise beyond the common ones.
#ifndef VTPAD_SIGUTILS_IMAGE_IMAGE_HRESULTS_H
#define VTPAD_SIGUTILS_IMAGE_IMAGE_HRESULTS_H

#include "data/hresults.h"

// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
inline constexpr HRESULT VTSIG_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002u);

#endif
