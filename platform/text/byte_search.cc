#include "platform/text/byte_search.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

bool IsCommon(char c) { return c == '"' || c == ' '; }

// The offsets of the two bytes that a needle of two bytes or more is judged by.
std::pair<size_t, size_t> Anchors(std::string_view needle) {
  const size_t n = needle.size();
  size_t first = 0;
  while (first < n - 1 && IsCommon(needle[first])) ++first;
  size_t last = n - 1;
  while (last > first + 1 && IsCommon(needle[last])) --last;
  if (last == first) last = first + 1 < n ? first + 1 : first - 1;
  return {first, last};
}

size_t FindByte(std::string_view haystack, char byte) {
  const void* at = std::memchr(haystack.data(), byte, haystack.size());
  return at == nullptr ? std::string_view::npos
                       : static_cast<size_t>(static_cast<const char*>(at) - haystack.data());
}

// FindBytes over the places where the whole needle fits, of a needle of two bytes or more; with
// kStop the places of the byte `stop` are candidates too, from a third comparison of each block.
template <bool kStop>
size_t Find(std::string_view haystack, std::string_view needle, size_t first, size_t last,
            char stop) {
  const size_t n = needle.size();
  const char* const begin = haystack.data();
  const char* const end = begin + haystack.size();
  const char* p = begin;
#if defined(__SSE2__)
  const __m128i a = _mm_set1_epi8(needle[first]);
  const __m128i b = _mm_set1_epi8(needle[last]);
  // A needle of up to 16 bytes is compared with a candidate in one block, not by a call: the
  // candidates of a short needle in JSON text are many. The block is made at the first
  // candidate, since most texts offer none.
  __m128i whole = _mm_setzero_si128();
  bool whole_made = false;
  const uint32_t whole_mask = n >= 16 ? 0xFFFF : (uint32_t{1} << n) - 1;
  const auto is_needle = [&](const char* candidate) {
    if (kStop && *candidate == stop) return true;
    if (n <= 16 && end - candidate >= 16) {
      if (!whole_made) {
        char padded[16] = {};
        std::memcpy(padded, needle.data(), n);
        whole = _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded));
        whole_made = true;
      }
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidate));
      return (static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, whole))) & whole_mask) ==
             whole_mask;
    }
    return std::memcmp(candidate, needle.data(), n) == 0;
  };
  const auto places_at = [&](const char* q) {
    const __m128i at_first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + first));
    const __m128i at_last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + last));
    const uint32_t both = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at_first, a), _mm_cmpeq_epi8(at_last, b))));
    if (!kStop) return both;
    const __m128i at_start = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    return both |
           static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(at_start, _mm_set1_epi8(stop))));
  };
  // Thirty-two starting places a turn, then sixteen, each with the whole needle inside the
  // haystack.
  while (static_cast<size_t>(end - p) >= n + 31) {
    for (uint32_t places = places_at(p) | places_at(p + 16) << 16; places != 0;
         places &= places - 1) {
      const char* candidate = p + std::countr_zero(places);
      if (is_needle(candidate)) return static_cast<size_t>(candidate - begin);
    }
    p += 32;
  }
  while (static_cast<size_t>(end - p) >= n + 15) {
    for (uint32_t places = places_at(p); places != 0; places &= places - 1) {
      const char* candidate = p + std::countr_zero(places);
      if (is_needle(candidate)) return static_cast<size_t>(candidate - begin);
    }
    p += 16;
  }
  // The last places, fewer than sixteen, in one block that ends with the haystack and overlaps
  // the places already judged, which are masked off: one by one they cost more than all the
  // blocks before them in a short text. (The stop byte's lanes lie at the places themselves, so
  // within the haystack too.)
  if (static_cast<size_t>(end - begin) >= n + 15 && static_cast<size_t>(end - p) >= n) {
    const char* const q = end - n - 15;
    for (uint32_t places = places_at(q) & (~uint32_t{0} << (p - q)); places != 0;
         places &= places - 1) {
      const char* candidate = q + std::countr_zero(places);
      if (is_needle(candidate)) return static_cast<size_t>(candidate - begin);
    }
    return std::string_view::npos;
  }
#endif
  for (; static_cast<size_t>(end - p) >= n; ++p) {
    if (kStop && *p == stop) return static_cast<size_t>(p - begin);
    if (p[first] == needle[first] && std::memcmp(p, needle.data(), n) == 0) {
      return static_cast<size_t>(p - begin);
    }
  }
  return std::string_view::npos;
}

}  // namespace

size_t FindBytes(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return 0;
  if (needle.size() > haystack.size()) return std::string_view::npos;
  if (needle.size() == 1) return FindByte(haystack, needle[0]);
  const auto [first, last] = Anchors(needle);
  return Find<false>(haystack, needle, first, last, 0);
}

size_t FindBytesOrByte(std::string_view haystack, std::string_view needle, char stop) {
  if (needle.empty()) return 0;
  return ByteNeedle(needle).FindInOrByte(haystack, stop);
}

ByteNeedle::ByteNeedle(std::string_view needle) : needle_(needle) {
  if (needle.size() >= 2) std::tie(first_, last_) = Anchors(needle);
}

size_t ByteNeedle::FindIn(std::string_view haystack) const {
  if (needle_.size() < 2 || needle_.size() > haystack.size()) return FindBytes(haystack, needle_);
  return Find<false>(haystack, needle_, first_, last_, 0);
}

size_t ByteNeedle::FindInOrByte(std::string_view haystack, char stop) const {
  if (needle_.size() == 1) {
    return std::min(FindByte(haystack, needle_[0]), FindByte(haystack, stop));
  }
  // The places where the needle fits, then the stop byte in the last bytes, where it does not.
  const size_t fits = needle_.size() > haystack.size() ? 0 : haystack.size() - needle_.size() + 1;
  if (fits != 0) {
    const size_t at = Find<true>(haystack, needle_, first_, last_, stop);
    if (at != std::string_view::npos) return at;
  }
  // Fewer bytes than the needle: no call.
  for (size_t i = fits; i < haystack.size(); ++i) {
    if (haystack[i] == stop) return i;
  }
  return std::string_view::npos;
}

}  // namespace platform
