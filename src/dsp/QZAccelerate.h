// Processor-feature flags and the block scaling that depends on them.
#pragma once

#include <atomic>
#include <cstdint>

// All 0 until ACC_DetectCPU has run; written once at start-up, read from any
// thread afterwards.
extern std::atomic<int32_t> FACC_CAN_MMX;
extern std::atomic<int32_t> FACC_CAN_SSE;
extern std::atomic<int32_t> FACC_CAN_3DNOW;
extern std::atomic<int32_t> FACC_CAN_ALTIVEC;
extern std::atomic<int32_t> FACC_CAN_USE_DAZ;
extern std::atomic<int32_t> FACC_CAN_USE_ACCELARATE_FRAMEWORK;

// Sets the flags and turns on flush-to-zero and denormals-are-zero for the
// calling thread (on x86-64; other processors only get the flags). Only the
// first call in a process does anything, so the start-up code calls it on the
// main thread before other threads exist (threads started later inherit the
// setting).
void ACC_DetectCPU();

// Multiplies n floats in place by factor; nothing when n is below 1.
void multiply_float_vector(float* v, float factor, int n);
