// Timer, random numbers and two numeric helpers on doubles.
#pragma once
#include <cstdint>

// Seconds since an arbitrary origin on the monotonic clock; only differences mean anything.
// Always call through the pointer: it starts at the initialiser, which repoints it on first use.
extern double (*gettime)();

// The millisecond tick count (the monotonic clock's milliseconds, wrapping at 32 bits).
uint32_t tickcount();

// The game's own 15-bit generator: values 0..32767, seeded like srand (one seed per run).
void seedrandom(uint32_t seed);
int nextrandom();
// The generator's state: seedrandom with it goes on with the same sequence. Each thread has its own.
uint32_t randomseednow();
constexpr int randommax = 32767;

// A random value in [0, x) for positive x; draws exactly two values from the generator.
double randuniform(double x);
// A random integer in 0..n-1; 0 when n <= 1. Draws two values, as randuniform.
int32_t randbelow(int32_t n);

// The larger of two doubles (b when they are equal).
double dmax(double a, double b);
// a when a >= 0, else 0.
double dpos(double a);
