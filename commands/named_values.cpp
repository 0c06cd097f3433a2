/*
 * Evaluates expressions by recursive descent over a table of numbers. Each precedence level is a
 * method that calls the next tighter one: sums, products, signs, then numbers, names and
 * parentheses, which start again at sums. They share one read position, which moves forward as
 * text is consumed. An empty optional means failure and is passed straight up, so the first error
 * recorded is the one reported.
 */
#include "commands/named_values.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace mg {
namespace {

// Bounds the recursion: 64 nested parentheses pass, a 65th fails. Long chains such as 1+1+1 loop
// instead and add no depth.
constexpr int kMaxDepth = 64;  // nesting of parentheses and signs

// The cast matters: isalpha on a negative char is undefined behaviour.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

class Evaluator {
 public:
  Evaluator(std::string_view text, const NamedValues& names, ExpressionError* error)
      : s_(text), names_(names), error_(error) {}

  std::optional<double> Run() {
    std::optional<double> v = Sum(0);
    if (!v) return std::nullopt;
    SkipSpace();
    // Text left after a complete expression is an error: "1 2" fails at offset 2.
    if (pos_ < s_.size()) return Fail(std::string("unexpected '") + s_[pos_] + "' in the value");
    return v;
  }

 private:
  std::optional<double> Fail(std::string message) {
    // The offset is wherever pos_ stands now, so callers that want to point at the start of a
    // token move pos_ back first.
    if (error_) *error_ = {pos_, std::move(message)};
    return std::nullopt;
  }
  void SkipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  bool Take(char c) {
    // Blanks are skipped even when the character does not match, so pos_ may move on a false
    // result.
    SkipSpace();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::optional<double> Sum(int depth) {
    std::optional<double> left = Product(depth);
    // Looping keeps the operators left-associative: 10-4-3 is (10-4)-3 = 3.
    while (left) {
      if (Take('+')) {
        std::optional<double> right = Product(depth);
        if (!right) return std::nullopt;
        *left += *right;
      } else if (Take('-')) {
        std::optional<double> right = Product(depth);
        if (!right) return std::nullopt;
        *left -= *right;
      } else {
        break;
      }
    }
    return left;
  }

  std::optional<double> Product(int depth) {
    std::optional<double> left = Unary(depth);
    while (left) {
      char op = 0;
      for (char c : {'*', '/', '%'})
        if (Take(c)) op = c;
      if (!op) break;
      size_t at = pos_;
      std::optional<double> right = Unary(depth);
      if (!right) return std::nullopt;
      // Fmod works on fractions and keeps the sign of the left side: 5.5 % 2 is 1.5 and -7 % 3 is
      // -1.
      if (op == '*') {
        *left *= *right;
      } else if (*right == 0) {
        // Points the error just after the operator, not past the divisor: "6 / 0" reports offset
        // 3. This covers % as well.
        pos_ = at;
        return Fail("division by zero");
      } else {
        *left = op == '/' ? *left / *right : std::fmod(*left, *right);
      }
    }
    return left;
  }

  std::optional<double> Unary(int depth) {
    if (depth > kMaxDepth) return Fail("the value nests too deeply");
    if (Take('-')) {
      // Signs may repeat, so --2 is 2; each one adds a level of depth.
      std::optional<double> v = Unary(depth + 1);
      if (v) *v = -*v;
      return v;
    }
    if (Take('+')) return Unary(depth + 1);
    return Primary(depth);
  }

  std::optional<double> Primary(int depth) {
    SkipSpace();
    if (pos_ >= s_.size()) return Fail("expected a number or a name");
    char c = s_[pos_];
    if (c == '(') {
      ++pos_;
      std::optional<double> v = Sum(depth + 1);
      if (!v) return std::nullopt;
      if (!Take(')')) return Fail("expected ')'");
      return v;
    }
    if (IsNameStart(c)) {
      size_t start = pos_;
      while (pos_ < s_.size() && IsNameChar(s_[pos_])) ++pos_;
      std::string_view name = s_.substr(start, pos_ - start);
      std::optional<double> v = names_.Find(name);
      if (!v) {
        pos_ = start;
        return Fail("no value named '" + std::string(name) + "' (define it first)");
      }
      return v;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return Number();
    return Fail(std::string("unexpected '") + c + "': expected a number or a name");
  }

  std::optional<double> Number() {
    size_t start = pos_;
    if (s_.substr(pos_, 2) == "0x" || s_.substr(pos_, 2) == "0X") {
      pos_ += 2;
      double v = 0;
      size_t digits = pos_;
      while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) {
        char d = char(std::tolower(static_cast<unsigned char>(s_[pos_])));
        // Lowercasing first leaves one letter range to handle: 0x1F gives 1, then 1 * 16 + 15 =
        // 31.
        v = v * 16 + (d <= '9' ? d - '0' : d - 'a' + 10);
        ++pos_;
      }
      // At least one digit and at most eight, leading zeros included.
      if (pos_ == digits || pos_ - digits > 8) {
        pos_ = start;
        return Fail("bad hexadecimal number");
      }
      return v;
    }
    while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.'))
      ++pos_;
    // Strtod needs a terminated string, which a view does not promise.
    std::string digits(s_.substr(start, pos_ - start));
    char* end = nullptr;
    double v = std::strtod(digits.c_str(), &end);
    // Strtod must consume every character gathered, which rejects "1.2.3" and a lone point.
    if (digits.size() > 24 || end != digits.c_str() + digits.size()) {
      pos_ = start;
      return Fail("bad number '" + digits + "'");
    }
    // Also rules out exponents: "1e5" stops at the e.
    if (pos_ < s_.size() && IsNameChar(s_[pos_])) return Fail("bad number: a name cannot start with a digit");
    return v;
  }

  std::string_view s_;
  const NamedValues& names_;
  ExpressionError* error_;
  size_t pos_ = 0;
};

}  // namespace

bool NamedValues::Define(std::string_view name, double value) {
  // Emplace leaves an existing entry alone, so the first definition stays.
  return values_.emplace(std::string(name), value).second;
}

std::optional<double> NamedValues::Find(std::string_view name) const {
  auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::optional<double> NamedValues::Evaluate(std::string_view text, ExpressionError* error) const {
  return Evaluator(text, *this, error).Run();
}

std::optional<int> CellValueOf(double value) {
  // Must come first: NaN compares false with both bounds and would reach the int conversion.
  if (!std::isfinite(value)) return std::nullopt;
  double rounded = std::round(value);
  // Spans signed and unsigned 16-bit values. Rounding is already done, so 65535.4 passes and
  // 65535.5 does not.
  if (rounded < -32768 || rounded > 65535) return std::nullopt;
  return int(rounded);
}

}  // namespace mg
