/*
 * Computes the four points of a connector between two boxes, plus two flags telling whether it
 * meets a and b at their right sides. The line goes straight through a wide enough gap, or else
 * around the cheaper side.
 */
#include "tavix/erd/route.hpp"

#include <algorithm>
#include <cmath>

namespace tavix_core::erd {

namespace {
constexpr float kClearance = 22;
constexpr float kStraightGap = 44;
}  // namespace

Route route(const Rect& a, const Rect& b, bool self_loop, float ya, float yb, float lane) {
  const float a_right = a.x + a.w;
  const float b_right = b.x + b.w;
  const float spread = std::fabs(lane);
  if (self_loop) {
    if (std::fabs(ya - yb) < 4) {
      ya -= 5;
      yb += 5;
    }
    const float x = (a_right + kClearance + 6) + spread;
    return {{{{a_right, ya}, {x, ya}, {x, yb}, {a_right, yb}}}, true, true};
  }
  if (b.x >= a_right + kStraightGap) {
    // The lane shifts the vertical part, but it stays 22 away from both boxes. With edges at 100
    // and 160 and a lane of 27, 157 is cut back to 138. The gap of at least 44 keeps the limits
    // from crossing.
    const float x = std::min(std::max((a_right + b.x) * 0.5f + lane, a_right + kClearance), b.x - kClearance);
    return {{{{a_right, ya}, {x, ya}, {x, yb}, {b.x, yb}}}, true, false};
  }
  if (a.x >= b_right + kStraightGap) {
    const float x = std::min(std::max((a.x + b_right) * 0.5f + lane, b_right + kClearance), a.x - kClearance);
    return {{{{a.x, ya}, {x, ya}, {x, yb}, {b_right, yb}}}, false, true};
  }
  const float right_x = std::max(a_right, b_right) + kClearance + spread;
  const float right_cost = (right_x - a_right) + (right_x - b_right);
  const float left_x = std::min(a.x, b.x) - kClearance - spread;
  const float left_cost = (a.x - left_x) + (b.x - left_x);
  if (right_cost <= left_cost) return {{{{a_right, ya}, {right_x, ya}, {right_x, yb}, {b_right, yb}}}, true, true};
  return {{{{a.x, ya}, {left_x, ya}, {left_x, yb}, {b.x, yb}}}, false, false};
}

float lane_for(std::size_t to) {
  const auto h = static_cast<std::uint32_t>(static_cast<std::uint32_t>(to) * 0x9E3779B1u) >> 16;
  // Gives one of seven lanes from -27 to 27 in steps of 9. The cast to int must come before the
  // subtraction, or it would wrap.
  return static_cast<float>(static_cast<int>(h % 7) - 3) * 9.0f;
}

}  // namespace tavix_core::erd
