#pragma once
// Sixteen vectors of sixteen floats turned around in AVX-512 registers, for the kernels that
// repack an operand or fold sixteen sums at once.
#if defined(__x86_64__)
#include <immintrin.h>

namespace platform::ml::kernels {

// GCC 12 reports the deliberately undefined pass-through operands inside its AVX-512 shuffle
// intrinsics as maybe uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Transposes sixteen vectors of sixteen floats in registers: afterwards r[i] holds what was
// lane i of every input, in input order.
__attribute__((target("avx512f"))) inline void transpose16(__m512 r[16]) {
    __m512 t[16];
    for (int i = 0; i < 8; ++i) {
        t[2 * i] = _mm512_unpacklo_ps(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm512_unpackhi_ps(r[2 * i], r[2 * i + 1]);
    }
    for (int i = 0; i < 4; ++i) {
        const __m512d a = _mm512_castps_pd(t[4 * i]), b = _mm512_castps_pd(t[4 * i + 1]);
        const __m512d c = _mm512_castps_pd(t[4 * i + 2]), d = _mm512_castps_pd(t[4 * i + 3]);
        r[4 * i] = _mm512_castpd_ps(_mm512_unpacklo_pd(a, c));
        r[4 * i + 1] = _mm512_castpd_ps(_mm512_unpackhi_pd(a, c));
        r[4 * i + 2] = _mm512_castpd_ps(_mm512_unpacklo_pd(b, d));
        r[4 * i + 3] = _mm512_castpd_ps(_mm512_unpackhi_pd(b, d));
    }
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < 4; ++i) {
            t[8 * g + i] = _mm512_shuffle_f32x4(r[8 * g + i], r[8 * g + 4 + i], 0x88);
            t[8 * g + 4 + i] = _mm512_shuffle_f32x4(r[8 * g + i], r[8 * g + 4 + i], 0xdd);
        }
    for (int i = 0; i < 8; ++i) {
        r[i] = _mm512_shuffle_f32x4(t[i], t[8 + i], 0x88);
        r[8 + i] = _mm512_shuffle_f32x4(t[i], t[8 + i], 0xdd);
    }
}
#pragma GCC diagnostic pop

}  // namespace platform::ml::kernels
#endif
