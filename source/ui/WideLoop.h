#pragma once

/** Marks a byte loop to be built twice, for the baseline instruction set and for AVX2: the one
    the processor can run is chosen when the program loads, the wider registers blend twice the
    bytes per instruction, and the results are the same to the bit.

    The choice is an indirect function the loader resolves before anything else runs, the
    sanitizers' runtimes included, which crash the program there if the resolver is
    instrumented; sanitized builds keep the baseline loop. */
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__) \
    && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
 #define SORVENDAL_WIDE_LOOP __attribute__ ((target_clones ("avx2", "default")))
#else
 #define SORVENDAL_WIDE_LOOP
#endif
