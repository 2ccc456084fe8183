// Circles inked on a 1-bit canvas by several threads. Ink is a union, so the circles can be split
// among threads in two ways: first into runs of circles, each through a chain of its own (see
// CCircleChain) that says what of each circle must be inked; then the canvas into bands of rows,
// each inking what the chains said within its rows.
#ifndef VTPAD_SIGUTILS_IMAGE_INK_SIDE_BY_SIDE_H
#define VTPAD_SIGUTILS_IMAGE_INK_SIDE_BY_SIDE_H

#include <cstddef>
#include <vector>

#include "circle_fill.h"
#include "image/bitmap_canvas.h"
#include "image/row_ink.h"

// Inks the circles on the canvas with up to nHelpers threads besides the caller's, each joined
// before it returns (pPending as CRowInk takes it). False when memory ran out: some of the
// circles may be inked, and inking them all again one by one gives the pixels they should have.
bool InkSideBySide(CBitmapCanvas& canvas, CRowInk::Span* pPending,
                   const std::vector<imaging::painted_circle>& circles, std::size_t nHelpers) noexcept;

#endif
