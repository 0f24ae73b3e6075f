#include "service/secret_redaction.h"

#include <gtest/gtest.h>

namespace drovix {
namespace {

/// A key with the characters keys are made of, and one whose base64 holds a "/".
const std::string kKey = "dx_live.Kq7-Zw:8?";
/// One with what encoders escape: a slash, a plus, markup characters, non-ASCII.
const std::string kEscapedKey = "dx+Q7/k\xc3\xa4=<&>\xf0\x9f\x94\x91";  // "dx+Q7/kä=<&>🔑"

TEST(HideSecretTest, HidesEverySpellingOfTheSecretAndNothingElse) {
  struct Case {
    std::string what, secret, text, want;
  };
  // Each row on one line, as far as it goes, to compare the texts at a glance.
  // clang-format off
  const Case cases[] = {
      // As written.
      {"every occurrence", "k3y", "Authorization: Bearer k3y\nk3yk3y", "Authorization: Bearer [redacted]\n[redacted][redacted]"},
      {"one character", "a", "aaa", "[redacted][redacted][redacted]"},
      {"no secret in the text", "k3y", "no secret here", "no secret here"},
      {"no secret at all", "", "anything", "anything"},
      {"a key with escape-like characters", kEscapedKey, "key=dx+Q7/k\xc3\xa4=<&>\xf0\x9f\x94\x91;", "key=[redacted];"},
      {"read as written where an escape would swallow it", "41xyz", "%2541xyz", "%25[redacted]"},

      // Split or padded by what shows as nothing.
      {"split by a line feed", kKey, "dx_live.\nKq7-Zw:8?", "[redacted]"},
      {"split by CR LF", kKey, "dx_live.Kq7\r\n-Zw:8?", "[redacted]"},
      {"split by a zero-width space", kKey, "dx_live.K\xe2\x80\x8bq7-Zw:8?", "[redacted]"},
      {"split by soft hyphens", kKey, "dx_\xc2\xadlive.Kq7\xc2\xad-Zw:8?", "[redacted]"},
      {"split by a word joiner and a byte order mark", kKey, "dx_live\xe2\x81\xa0.Kq7-Zw\xef\xbb\xbf:8?", "[redacted]"},

      // JSON.
      {"JSON, escaping the slash", kEscapedKey, "dx+Q7\\/k\xc3\xa4=<&>\xf0\x9f\x94\x91", "[redacted]"},
      {"JSON, as ASCII", kEscapedKey, "dx+Q7\\/k\\u00e4=\\u003c\\u0026\\u003e\\ud83d\\udd11", "[redacted]"},
      {"JSON, upper-case hex", kEscapedKey, "dx+Q7\\/k\\u00E4=\\u003C\\u0026\\u003E\\uD83D\\uDD11", "[redacted]"},
      {"JSON, a line break escaped inside", kKey, "\"dx_live.Kq7-\\nZw:8?\"", "\"[redacted]\""},
      {"JSON, another character", "dx+Q7/k\xc3\xa4", "dx+Q7/k\\u00e5", "dx+Q7/k\\u00e5"},

      // Percent-encoded.
      {"percent-encoded", kEscapedKey, "dx%2BQ7%2Fk%C3%A4%3D%3C%26%3E%F0%9F%94%91", "[redacted]"},
      {"percent-encoded, lower-case hex", kEscapedKey, "dx%2bQ7%2fk%c3%a4%3d%3c%26%3e%f0%9f%94%91", "[redacted]"},
      {"only some characters encoded", kEscapedKey, "dx%2BQ7/k%C3%A4=%3C&%3E\xf0\x9f\x94\x91", "[redacted]"},
      {"percent-encoded twice", kKey, "q=dx%255Flive.Kq7-Zw%253A8%253F&x", "q=[redacted]&x"},
      {"a form's plus for a space", "my key 01", "q=my+key+01&x", "q=[redacted]&x"},
      {"an escape cut short", "dx+", "dx%2 and more", "dx%2 and more"},

      // HTML.
      {"HTML, decimal references", kEscapedKey, "&#100;&#120;&#43;&#81;&#55;&#47;&#107;&#228;&#61;&#60;&#38;&#62;&#128273;", "[redacted]"},
      {"HTML, hexadecimal references in either case, zeros and no ';'", kEscapedKey,
       "&#x64;&#X78;&#x2B;&#x0051;&#x37&#x2f;&#x6B;&#xE4;&#x3D;&#x3c;&#x26;&#x3E;&#x1F511;", "[redacted]"},
      {"HTML, named references for what it escapes", kEscapedKey, "dx+Q7/k\xc3\xa4=&lt;&amp;&gt;\xf0\x9f\x94\x91", "[redacted]"},
      {"HTML, named references for the punctuation of keys", kKey, "dx&lowbar;live&period;Kq7&hyphen;Zw&colon;8&quest;", "[redacted]"},
      {"HTML, other names for the same characters", kKey, "dx&UnderBar;live&period;Kq7&dash;Zw&colon;8&quest;", "[redacted]"},
      {"HTML, escaped twice", kKey, "<p>dx&amp;lowbar;live.Kq7-Zw&amp;#58;8?</p>", "<p>[redacted]</p>"},
      {"HTML, quotes", "\"k'", "&quot;k&#39;", "[redacted]"},
      {"HTML, a reference that ends the text", "d", "&#x64", "[redacted]"},
      {"HTML, all digits count", "d<", "&#1000; &#x640; &#; &lt", "&#1000; &#x640; &#; &lt"},
      {"HTML, no wrap past every code point", "d", "&#4294967396;", "&#4294967396;"},

      // Compatibility forms and lookalikes.
      {"full-width forms", kKey, "\xef\xbd\x84\xef\xbd\x98\xef\xbc\xbf\xef\xbd\x8c\xef\xbd\x89\xef\xbd\x96\xef\xbd\x85\xef\xbc\x8e\xef\xbc\xab\xef\xbd\x91\xef\xbc\x97\xef\xbc\x8d\xef\xbc\xba\xef\xbd\x97\xef\xbc\x9a\xef\xbc\x98\xef\xbc\x9f", "[redacted]"},
      {"a non-breaking hyphen", kKey, "dx_live.Kq7\xe2\x80\x91Zw:8?", "[redacted]"},
      {"a ligature as a whole", "fi", "\xef\xac\x81", "[redacted]"},

      // base64: the digits that hold any of the key's bits, at each offset.
      {"base64 of the bearer header", kKey, "QmVhcmVyIGR4X2xpdmUuS3E3LVp3Ojg/", "QmVhcmVyI[redacted]"},
      {"base64, the key first", kKey, "ZHhfbGl2ZS5LcTctWnc6OD94eXo=", "[redacted]4eXo="},
      {"base64, one byte before the key", kKey, "eGR4X2xpdmUuS3E3LVp3Ojg/eXo=", "e[redacted]eXo="},
      {"base64, two bytes before the key", kKey, "eHlkeF9saXZlLktxNy1adzo4P3o=", "eH[redacted]o="},
      {"base64, URL-safe", kKey, "eGR4X2xpdmUuS3E3LVp3Ojg_eXo=", "e[redacted]eXo="},
      {"base64 in MIME lines", kKey,
       "UE9TVCAvYXBpS2V5L3JlbGVhc2UgSFRUUC8xLjENCkF1dGhvcml6YXRpb246IEJlYXJlciBkeF9s\r\naXZlLktxNy1adzo4Pw0K",
       "UE9TVCAvYXBpS2V5L3JlbGVhc2UgSFRUUC8xLjENCkF1dGhvcml6YXRpb246IEJlYXJlci[redacted]0K"},
      {"base64 in JSON", kKey, "{\"auth\":\"QmVhcmVyIGR4X2xpdmUuS3E3LVp3Ojg\\/\"}", "{\"auth\":\"QmVhcmVyI[redacted]\"}"},

      // Hexadecimal.
      {"hex", kKey, "k=64785f6c6976652e4b71372d5a773a383f.", "k=[redacted]."},
      {"hex, upper case", kKey, "k=64785F6C6976652E4B71372D5A773A383F.", "k=[redacted]."},
      {"hex, bytes parted by colons", kKey, "64:78:5F:6C:69:76:65:2E:4B:71:37:2D:5A:77:3A:38:3F", "[redacted]"},
      {"hex, bytes parted by blanks", kKey, "<64 78 5f 6c 69 76 65 2e 4b 71 37 2d 5a 77 3a 38 3f>", "<[redacted]>"},

      // Not the key: left as it is.
      {"the key cut short", kKey, "dx_live.Kq7-Zw:8 and x_live.Kq7-Zw:8?", "dx_live.Kq7-Zw:8 and x_live.Kq7-Zw:8?"},
      {"the key in other letters", kKey, "DX_LIVE.KQ7-ZW:8?", "DX_LIVE.KQ7-ZW:8?"},
      {"a short key's encodings, which occur by chance", "k3y", "azN5 a3ky 6b3379 6B:33:79 K3Y", "azN5 a3ky 6b3379 6B:33:79 K3Y"},
      {"one letter's encodings and accented forms", "a", "\xc3\xa4, Y, 61, Apple", "\xc3\xa4, Y, 61, Apple"},
      {"a match ending inside a character", "ab", "a\xe1\xb8\x83", "a\xe1\xb8\x83"},
      {"a match beginning inside a character", "i", "\xef\xac\x81", "\xef\xac\x81"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hideSecret(c.text, c.secret), c.want);
  }
}

TEST(HideSecretTest, HidesABeginningOfTheSecretThatEndsTheTextAsAnyCutMayLeaveIt) {
  struct Case {
    std::string what, secret, text, want;
  };
  // kKey is "dx_live.Kq7-Zw:8?"; in hex 64785f6c6976652e4b71372d5a773a383f.
  // clang-format off
  const Case cases[] = {
      {"all but its last character", kKey, "key=dx_live.Kq7-Zw:8", "key=[redacted]"},
      {"its first four characters", kKey, "key=dx_l", "key=[redacted]"},
      {"split by a line feed", kKey, "key=dx_live.\nKq", "key=[redacted]"},
      {"escaped", kKey, "key=dx&lowbar;live&period;K", "key=[redacted]"},
      {"base64 of the bearer header", kKey, "QmVhcmVyIGR4X2xpdmUu", "QmVhcmVyI[redacted]"},
      {"base64, six digits", kKey, "ZHhfbG", "[redacted]"},
      {"hex, eight digits", kKey, "k=64785f6c", "k=[redacted]"},
      {"hex, eight digits parted by colons", kKey, "64:78:5F:6C", "[redacted]"},

      // The cut inside an escape: it may have spelled the next character.
      {"inside a percent escape", kKey, "key=dx_live.Kq7-Zw:8%3", "key=[redacted]"},
      {"after the percent sign", kKey, "key=dx_live.Kq7-Zw%", "key=[redacted]"},
      {"inside a percent-encoded character", kEscapedKey, "k=dx+Q7/k%C3%A", "k=[redacted]"},
      {"inside an escape escaped again", kKey, "key=dx%255Flive%25", "key=[redacted]"},
      {"inside a JSON escape", kKey, "key=dx_live.Kq7-Zw:8\\u00", "key=[redacted]"},
      {"inside a JSON surrogate pair", kEscapedKey, "k=dx+Q7/k\\u00e4=<&>\\ud83d", "k=[redacted]"},
      {"inside a numeric reference", kKey, "key=dx_live.Kq7-Zw:8&#x3", "key=[redacted]"},
      {"inside the zeros of a numeric reference", kKey, "key=dx_live.Kq7-Zw:8&#x" + std::string(64, '0'), "key=[redacted]"},
      {"inside a named reference", kKey, "key=dx_live&per", "key=[redacted]"},
      {"before the semicolon of a named reference", kKey, "key=dx_live.Kq7-Zw:8&quest", "key=[redacted]"},

      // Fewer than 32 of its bits, as text ends by chance; or not at the end.
      {"three characters", kKey, "key=dx_", "key=dx_"},
      {"three characters and an escape cut short", kKey, "key=dx%5", "key=dx%5"},
      {"base64, five digits", kKey, "ZHhfb", "ZHhfb"},
      {"hex, seven digits", kKey, "k=64785f6", "k=64785f6"},
      {"hex parted, seven digits", kKey, "64:78:5F:6", "64:78:5F:6"},
      {"a beginning inside the text", kKey, "key=dx_live.Kq7 and more", "key=dx_live.Kq7 and more"},
      {"an escape cut short after other text", kKey, "a 100%", "a 100%"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hideSecret(c.text, c.secret), c.want);
  }
}

}  // namespace
}  // namespace drovix
