// Noise textures for the gems' surface relief: 2-D arrays of doubles, the FFT, and the noise field.
#pragma once
#include <cstdint>

// A table of row pointers, element (r, c) = a[r][c]. The table is preceded by two words holding the
// row and column counts, so the table alone is enough to free everything.
using Array2D = double **;

// A rows x columns array with uninitialised elements.
Array2D newarray2d(int32_t rows, int32_t columns);
// Frees the rows (last first) and the table.
void freearray2d(Array2D array);
// The counts an array was made with.
int32_t array2drows(Array2D array);
int32_t array2dcolumns(Array2D array);

// One-dimensional complex transform of n values, n a power of two; imagin may be null (zeros).
// Forward: X[k] = sum x[m] e^(+2 pi i k m / n); inverse: x[m] = (1/n) sum X[k] e^(-2 pi i k m / n).
// Any other n draws a complaint on the screen and leaves the outputs unwritten.
void fft(int32_t n, bool inverse, const double *realin, const double *imagin, double *realout, double *imagout);
// Two-dimensional transform of rows x columns arrays: every row, then every column. imagin may be null.
void fft2d(int32_t rows, int32_t columns, bool inverse, Array2D realin, Array2D imagin, Array2D realout,
           Array2D imagout);
// A new n x n field of smooth random values (n a power of two): random phases with amplitudes from a
// radial profile of n entries, transformed. Draws exactly n * n values with randuniform. Caller frees.
Array2D noisefield(int32_t n, const double *profile);
