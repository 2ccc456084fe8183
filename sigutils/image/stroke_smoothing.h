#ifndef VTPAD_SIGUTILS_IMAGE_STROKE_SMOOTHING_H
#define VTPAD_SIGUTILS_IMAGE_STROKE_SMOOTHING_H

#include <cstdint>

#include "data/signature_point.h"

// Smooths one stroke of nPoints points in place: a Fourier low-pass of the pressure, a moving
// average of the positions over nSmoothPoints points and a taper of the pressure at the end.
// Throws CVTError (0x20000002 "SampleRate", E_POINTER "pSigPnt", E_INVALIDARG "nPoints" or
// "nSmoothPoints", E_OUTOFMEMORY "pdReal" or "pdImaginary").
void SmoothStroke(SignaturePoint* pSigPnt, int32_t nPoints, int32_t nSmoothPoints, double dSampleRate);

#endif
