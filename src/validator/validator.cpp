/*
 * Decides from a path's extension and the file's first four bytes whether a build is acceptable.
 * The extension is judged first, so a wrong one is reported without the file being opened. The
 * identity in the result comes from the same open file whose header was read, so a later step can
 * compare it with what it opens itself.
 */
#include "validator/validator.h"

#include <array>

#include <utf8proc.h>

#include "base/file_error.h"
#include "base/read_only_file.h"
#include "support/utf8.h"

namespace drovix {

namespace {

constexpr std::array<unsigned char, 4> kZipLocalFileHeader = {0x50, 0x4B, 0x03, 0x04};

/// Lower-cases each character by its Unicode mapping; invalid bytes are kept.
std::string toLowerUnicode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const support::utf8::Char c = support::utf8::decodeStrict(text, pos);
    // Length 0 means the bytes here do not decode; copying one and stepping past it keeps the loop
    // moving.
    if (c.length == 0) {
      out += text[pos++];
      continue;
    }
    support::utf8::append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c.codePoint))));
    pos += c.length;
  }
  return out;
}

/// The extension of the path's last element, from its last dot, lower-cased;
/// empty when that element has no dot.
std::string lowerCaseExtension(const std::string& path) {
  for (size_t i = path.size(); i-- > 0;) {
    // A slash met before a dot ends the last element: "dir.old/app" has no extension.
    if (path[i] == '/') return "";
    if (path[i] == '.') return toLowerUnicode(path.substr(i));
  }
  return "";
}

}  // namespace

Result<CheckedFile> validateBuildFile(const std::string& path) {
  const std::string ext = lowerCaseExtension(path);
  if (ext != ".apk" && ext != ".aab" && ext != ".ipa") {
    return Error("invalid file extension " + ext + ": must be .apk, .aab, or .ipa");
  }

  DROVIX_ASSIGN_OR_RETURN(ReadOnlyFile file, ReadOnlyFile::open(path).withPrefix("could not open file"));

  // Zero-filled, so a file of one to three bytes fails the comparison below: "P" gives 50 00 00
  // 00.
  std::array<unsigned char, 4> header{};
  DROVIX_ASSIGN_OR_RETURN(
      const std::size_t count,
      file.read(reinterpret_cast<char*>(header.data()), header.size()).withPrefix("could not read file header"));
  if (count == 0) return endOfFile().withPrefix("could not read file header");

  if (header != kZipLocalFileHeader) {
    return Error("invalid file format: not a valid ZIP archive (missing magic number)");
  }
  return CheckedFile{file.identity(), std::string(kZipLocalFileHeader.begin(), kZipLocalFileHeader.end())};
}

}  // namespace drovix
