// Base64 (RFC 4648, the standard alphabet, padded with "="), for payloads that are not text.
#ifndef SPQ_CMD_SPQ_CAT_BASE64_H_
#define SPQ_CMD_SPQ_CAT_BASE64_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace spq_cat {

// The length of the encoding of `n` bytes: four characters for every three bytes begun.
constexpr size_t Base64Size(size_t n) { return (n + 2) / 3 * 4; }

// Writes the encoding of `bytes` at `out` (Base64Size(bytes.size()) bytes) and returns its end.
char* EncodeBase64(std::string_view bytes, char* out);

// The bytes that `text` encodes, or nothing when it is not a padded encoding in the standard
// alphabet. For reading the output back.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace spq_cat

#endif  // SPQ_CMD_SPQ_CAT_BASE64_H_
