#include "platform/file_name_encoding.h"

#include <algorithm>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quill::platform {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool inRange(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// Length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there starts none.
size_t sequenceLength(std::string_view s, size_t at) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[at + k]); };
    const unsigned char b0 = byte(0);
    const size_t left = s.size() - at;
    if (b0 < 0x80) return 1;
    if (inRange(b0, 0xC2, 0xDF)) return left >= 2 && inRange(byte(1), 0x80, 0xBF) ? 2 : 0;
    if (inRange(b0, 0xE0, 0xEF)) {
        if (left < 3) return 0;
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;  // ED A0..BF would encode a surrogate
        return inRange(byte(1), lo, hi) && inRange(byte(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (inRange(b0, 0xF0, 0xF4)) {
        if (left < 4) return 0;
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return inRange(byte(1), lo, hi) && inRange(byte(2), 0x80, 0xBF) && inRange(byte(3), 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// Blocks of plain ASCII, 16 or 8 long, are copied whole; false, with nothing written, when the block
// holds any other byte or unit.
template <size_t N>
bool asciiBlockToUnits(const char* in, char16_t* out) {
    static_assert(N == 16 || N == 8);
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    if constexpr (N == 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        if (_mm_movemask_epi8(bytes) != 0) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    } else {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
        if (_mm_movemask_epi8(bytes) != 0) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    }
#else
    unsigned char any = 0;
    for (size_t k = 0; k < N; ++k) any |= static_cast<unsigned char>(in[k]);
    if (any >= 0x80) return false;
    for (size_t k = 0; k < N; ++k) out[k] = static_cast<char16_t>(static_cast<unsigned char>(in[k]));
#endif
    return true;
}

template <size_t N>
bool asciiBlockToBytes(const char16_t* in, char* out) {
    static_assert(N == 16 || N == 8);
#ifdef __SSE2__
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i high = N == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8)) : low;
    const __m128i rest = _mm_and_si128(_mm_or_si128(low, high), nonAscii);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(rest, _mm_setzero_si128())) != 0xFFFF) return false;
    const __m128i packed = _mm_packus_epi16(low, high);
    if constexpr (N == 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    }
#else
    char16_t any = 0;
    for (size_t k = 0; k < N; ++k) any |= in[k];
    if (any >= 0x80) return false;
    for (size_t k = 0; k < N; ++k) out[k] = static_cast<char>(in[k]);
#endif
    return true;
}

// Writes the bytes of `name` from `p` on, at most three per unit (a pair of units takes four);
// nullptr for a unit that no byte decodes to.
char* encodeInto(std::u16string_view name, char* p) {
    const char* const start = p;
    const size_t size = name.size();
    size_t i = 0;
    while (i < size) {
        // Plain ASCII a block at a time; otherwise up to eight units one by one: the rest of the name,
        // or the block that held other text.
        if (size - i >= 16 && asciiBlockToBytes<16>(name.data() + i, p)) {
            p += 16;
            i += 16;
            continue;
        }
        if (size - i >= 8 && asciiBlockToBytes<8>(name.data() + i, p)) {
            p += 8;
            i += 8;
            continue;
        }
        // The last few units of a plain ASCII name: a block that ends with the name, overlapping what
        // is written already with the same bytes.
        if (size >= 8 && size - i < 8 && static_cast<size_t>(p - start) == i &&
            asciiBlockToBytes<8>(name.data() + size - 8, p - (8 - (size - i)))) {
            return p + (size - i);
        }
        for (const size_t stop = std::min(size, i + 8); i < stop; ++i) {
            const uint32_t u = name[i];
            if (u < 0x80) {
                *p++ = static_cast<char>(u);
            } else if (u < 0x800) {
                *p++ = static_cast<char>(0xC0 | (u >> 6));
                *p++ = static_cast<char>(0x80 | (u & 0x3F));
            } else if (u < 0xD800 || u > 0xDFFF) {
                *p++ = static_cast<char>(0xE0 | (u >> 12));
                *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                *p++ = static_cast<char>(0x80 | (u & 0x3F));
            } else if (u <= 0xDBFF && i + 1 < size && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
                const uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (uint32_t{name[++i]} - 0xDC00);
                *p++ = static_cast<char>(0xF0 | (cp >> 18));
                *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                *p++ = static_cast<char>(0x80 | (cp & 0x3F));
            } else if (u >= 0xDC80 && u <= 0xDCFF) {
                *p++ = static_cast<char>(u - kEscapeBase);
            } else {
                return nullptr;
            }
        }
    }
    return p;
}

}  // namespace

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::u16string decodeFileName(std::string_view bytes) {
    std::u16string out;
    decodeFileName(bytes, out);
    return out;
}

void decodeFileName(std::string_view bytes, std::u16string& out) {
    // No sequence yields more units than it has bytes, so the text is written in place and cut to size.
    out.resize(bytes.size());
    char16_t* p = out.data();
    const size_t size = bytes.size();
    size_t i = 0;
    while (i < size) {
        // Plain ASCII a block at a time: most names are nothing else.
        if (size - i >= 16 && asciiBlockToUnits<16>(bytes.data() + i, p)) {
            p += 16;
            i += 16;
            continue;
        }
        if (size - i >= 8 && asciiBlockToUnits<8>(bytes.data() + i, p)) {
            p += 8;
            i += 8;
            continue;
        }
        if (size >= 8 && size - i < 8 && static_cast<size_t>(p - out.data()) == i &&
            asciiBlockToUnits<8>(bytes.data() + size - 8, p - (8 - (size - i)))) {
            p += size - i;
            break;
        }
        // Otherwise up to eight bytes' worth of sequences one by one.
        for (const size_t stop = std::min(size, i + 8); i < stop;) {
            const auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + k])); };
            if (b(0) < 0x80) {
                *p++ = static_cast<char16_t>(b(0));
                ++i;
                continue;
            }
            const size_t n = sequenceLength(bytes, i);
            switch (n) {
                case 0:
                    *p++ = static_cast<char16_t>(kEscapeBase + b(0));
                    i += 1;
                    continue;
                case 2: *p++ = static_cast<char16_t>(((b(0) & 0x1F) << 6) | (b(1) & 0x3F)); break;
                case 3:
                    *p++ = static_cast<char16_t>(((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F));
                    break;
                default: {
                    const uint32_t cp =
                        ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
                    *p++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                    *p++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
                }
            }
            i += n;
        }
    }
    out.resize(static_cast<size_t>(p - out.data()));
}

std::optional<std::string> encodeFileName(std::u16string_view name) {
    std::string out;
    if (!appendFileName(out, name)) return std::nullopt;
    return out;
}

bool appendFileName(std::string& out, std::u16string_view name) {
    // A name of usual length is encoded on the stack and appended in one piece; a longer one straight
    // into the buffer, which is then cut to size.
    constexpr size_t kShort = 128;
    if (name.size() <= kShort) {
        char local[3 * kShort];
        const char* end = encodeInto(name, local);
        if (!end) return false;
        out.append(local, static_cast<size_t>(end - local));
        return true;
    }
    const size_t start = out.size();
    out.resize(start + 3 * name.size());
    const char* end = encodeInto(name, out.data() + start);
    out.resize(end ? static_cast<size_t>(end - out.data()) : start);
    return end != nullptr;
}

}  // namespace quill::platform
