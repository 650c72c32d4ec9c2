#pragma once
// Numbers from files turned into integers: a value outside the integer
// type's range is held to its nearest end before the conversion (which would
// otherwise be undefined), a value that is no number gives 0.
#include <limits>
#include <type_traits>

namespace image {

template <typename Integer>
Integer ClampToInteger(double value) {
  static_assert(std::is_integral_v<Integer>);
  if (value != value) return 0;
  constexpr Integer lowest = std::numeric_limits<Integer>::min();
  constexpr Integer highest = std::numeric_limits<Integer>::max();
  if (value <= static_cast<double>(lowest)) return lowest;
  // The highest value of a 64-bit type rounds up to a power of two as a
  // double: anything from there on is out of range.
  if (value >= static_cast<double>(highest)) return highest;
  return static_cast<Integer>(value);
}

}  // namespace image
