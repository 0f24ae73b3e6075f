#include "validator/validator.h"

#include <array>

#include <utf8proc.h>

#include "base/file_error.h"
#include "base/read_only_file.h"

namespace drovix {

namespace {

constexpr std::array<unsigned char, 4> kZipLocalFileHeader = {0x50, 0x4B, 0x03, 0x04};

/// Lower-cases each character by its Unicode mapping; invalid bytes are kept.
std::string toLowerUnicode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    utf8proc_int32_t c = -1;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + pos;
    const utf8proc_ssize_t n = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - pos), &c);
    if (n <= 0 || c < 0) {
      out += text[pos++];
      continue;
    }
    utf8proc_uint8_t buf[4];
    const utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(c), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(m));
    pos += static_cast<size_t>(n);
  }
  return out;
}

}  // namespace

std::string lowerCaseExtension(const std::string& path) {
  for (size_t i = path.size(); i-- > 0;) {
    if (path[i] == '/') return "";
    if (path[i] == '.') return toLowerUnicode(path.substr(i));
  }
  return "";
}

Status validateBuildFile(const std::string& path) {
  const std::string ext = lowerCaseExtension(path);
  if (ext != ".apk" && ext != ".aab" && ext != ".ipa") {
    return Error("invalid file extension " + ext + ": must be .apk, .aab, or .ipa");
  }

  auto opened = ReadOnlyFile::open(path);
  if (auto* error = std::get_if<Error>(&opened)) return Error::wrap("could not open file", std::move(*error));
  ReadOnlyFile& file = std::get<ReadOnlyFile>(opened);

  std::array<unsigned char, 4> header{};
  auto read = file.read(reinterpret_cast<char*>(header.data()), header.size());
  if (auto* error = std::get_if<Error>(&read)) return Error::wrap("could not read file header", std::move(*error));
  if (std::get<std::size_t>(read) == 0) return Error::wrap("could not read file header", endOfFile());

  if (header != kZipLocalFileHeader) {
    return Error("invalid file format: not a valid ZIP archive (missing magic number)");
  }
  return std::nullopt;
}

}  // namespace drovix
