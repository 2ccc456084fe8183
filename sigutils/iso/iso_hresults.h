// HRESULTs that the ISO record codec raises beyond the common ones.
#ifndef VTPAD_SIGUTILS_ISO_ISO_HRESULTS_H
#define VTPAD_SIGUTILS_ISO_ISO_HRESULTS_H

#include "data/hresults.h"

#ifndef E_UNEXPECTED
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#endif

#endif
