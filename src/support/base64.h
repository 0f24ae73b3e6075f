#pragma once

#include <string>
#include <string_view>

namespace support {

/// The two alphabets of RFC 4648: they differ in the last two digits only.
enum class Base64Alphabet {
  kStandard,  ///< "+" and "/"
  kUrlSafe,   ///< "-" and "_"
};

/// `bytes` in base64, padded with "=" to a multiple of four: "key" gives "a2V5".
std::string base64(std::string_view bytes, Base64Alphabet alphabet = Base64Alphabet::kStandard);

}  // namespace support
