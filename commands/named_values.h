// Named values of the text form: `define name = expression` lines give a
// name to a number, and a cell value may be an expression over numbers and
// names, so that times derived from the music's tempo are written once.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mg {

struct ExpressionError {
  size_t offset = 0;  // into the expression text
  std::string message;
};

class NamedValues {
 public:
  // False when the name is already defined.
  bool Define(std::string_view name, double value);
  std::optional<double> Find(std::string_view name) const;

  // Evaluates numbers (decimal with an optional fraction, or 0x hex), names
  // defined earlier, + - * / %, unary signs and parentheses, in double
  // precision. Nullopt with *error set on bad input.
  std::optional<double> Evaluate(std::string_view text, ExpressionError* error) const;

 private:
  std::map<std::string, double, std::less<>> values_;
};

// The cell a value goes into: rounded to the nearest whole number (halves
// away from zero); nullopt outside -32768..65535 or when not finite.
std::optional<int> CellValueOf(double value);

}  // namespace mg
