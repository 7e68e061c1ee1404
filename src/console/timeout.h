#pragma once
// The time left until a deadline, as poll takes it.
#include <chrono>
#include <climits>

namespace console {

// Milliseconds from now until `t` for poll, rounded up so that a wait that ends has reached it.
inline int ms_until(std::chrono::steady_clock::time_point t) {
  using std::chrono::steady_clock;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(t - steady_clock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

}  // namespace console
