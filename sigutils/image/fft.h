#ifndef VTPAD_SIGUTILS_IMAGE_FFT_H
#define VTPAD_SIGUTILS_IMAGE_FFT_H

#include <cstdint>

// In-place radix-2 transform of 2^nLogPoints complex values. Direction 1 uses the kernel
// e^(-2*pi*i*jk/N) and divides by N; any other direction uses e^(+2*pi*i*jk/N) unscaled.
// Throws CVTError: E_POINTER for a missing array, E_INVALIDARG for nLogPoints below 1.
void FFT(double* pdReal, double* pdImaginary, int32_t nLogPoints, int32_t nDirection);

#endif
