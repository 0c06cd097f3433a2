// Numbers and string escapes as both text forms write them (command sheets
// and module scores).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mg {

// 0..15 for a hex digit of either case, otherwise -1.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A whole token as a number: an optional sign, then decimal digits or 0x and
// hex digits, at most `max_digits` of them (which bounds the value).
inline std::optional<long long> ParseSignedNumber(std::string_view s, size_t max_digits) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty() || s.size() > max_digits) return std::nullopt;
  long long v = 0;
  for (char c : s) {
    const int d = HexValue(c);
    if (d < 0 || d >= base) return std::nullopt;
    v = v * base + d;
  }
  return negative ? -v : v;
}

// The escape that follows a backslash in a quoted string: \" \\ \n \t \r
// or \xHH. `rest` starts at the character after the backslash (at least
// one); `length` is how many characters of it the escape takes, `error`
// says what is wrong otherwise.
struct StringEscape {
  char c = 0;
  size_t length = 0;
  std::string error;
};

inline StringEscape DecodeStringEscape(std::string_view rest) {
  StringEscape out;
  const char e = rest[0];
  out.length = 1;
  switch (e) {
    case '"': out.c = '"'; break;
    case '\\': out.c = '\\'; break;
    case 'n': out.c = '\n'; break;
    case 't': out.c = '\t'; break;
    case 'r': out.c = '\r'; break;
    case 'x': {
      const int hi = rest.size() > 1 ? HexValue(rest[1]) : -1;
      const int lo = rest.size() > 2 ? HexValue(rest[2]) : -1;
      if (hi < 0 || lo < 0) {
        out.error = "'\\x' takes exactly two hex digits";
      } else {
        out.c = char(hi * 16 + lo);
        out.length = 3;
      }
      break;
    }
    default:
      out.error = std::string("unknown escape '\\") + e + "'";
  }
  return out;
}

}  // namespace mg
