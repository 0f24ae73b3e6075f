#pragma once

#include <string>
#include <string_view>

#include "support/escape_decoding.h"

namespace drovix {

/// `text` with every spelling of `secret` replaced by "[redacted]": a server or
/// a proxy may echo the credential in what it sends, and none of it may show.
///
/// The text is read twice, each character remembering the bytes that spell
/// it, so that a replacement covers exactly those bytes:
///  - as written (so that an escape which swallows the start of the key, as
///    "%25" before "41...", hides nothing), and
///  - with up to three layers of escapes read (JSON "\u005f", percent "%5F"
///    and "%255F", HTML "&#95;", "&#x5f;", "&lowbar;", "&amp;lowbar;"; see
///    support::escapes::decodeEscapes).
/// In both readings, line breaks (LF, CR, U+0085, U+2028, U+2029), format
/// characters (U+200B, U+00AD, U+FEFF, ...) and other default-ignorable ones
/// are skipped; compatibility forms are folded to what they stand for (NFKD:
/// full-width "ｋ" is "k", "ﬁ" is "fi"); dashes, spaces and a few other
/// lookalikes are read as their ASCII forms (utf8proc's lumping: U+2010 is
/// "-"); and "+" is read as a space, as a form's query does. `secret` is read
/// the same way, so its own characters need no care. Letter case counts: a key
/// in other letters is another text.
///
/// Besides the secret itself, its bytes are looked for in base64 (standard
/// and URL-safe alphabets, at each of the three offsets a longer text such as
/// "Bearer <key>" can put it at, with the digits at either end that carry part
/// of its bits; broken across lines as MIME does, since line breaks are
/// skipped) and in hexadecimal (either case, bytes run together or parted by
/// " ", ":" or "-"). An encoded spelling that carries fewer than 32 of the
/// secret's bits (8 hexadecimal or 6 base64 digits) is not looked for: it
/// turns up by chance in ordinary text.
///
/// Unless `end` says the text is whole, it may end where it was cut (kept up
/// to a limit, or sent by a connection that broke off), so a beginning of any of these spellings that
/// ends the text is hidden as the whole would be, once it carries 32 of the
/// secret's bits (its first 4 characters, 8 hexadecimal or 6 base64 digits);
/// so is one that an escape cut short by the end ("%3", "&#x0", "\u00") may
/// have gone on. Shorter beginnings end ordinary text by chance.
///
/// A secret that reads as nothing at all (only skipped characters) is looked
/// for in its encodings alone.
///
/// A match covers whole characters of the text: the key "a" does not take the
/// "a" out of "ä". Overlapping matches become one "[redacted]"; adjacent ones
/// stay apart. Time and memory are linear in the length of `text`.
///
/// These are the spellings encoders and echoes produce; a server that means to
/// leak the key can always spell it in a way no rule foresees (reversed, spaced
/// out), and no rule here claims otherwise.
std::string hideSecret(std::string text, std::string_view secret,
                       support::escapes::TextEnd end = support::escapes::TextEnd::kMayBeCut);

}  // namespace drovix
