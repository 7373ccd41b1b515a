/*
 * Matches Lua-style patterns by backtracking directly over the pattern text, with no compiled
 * form. pattern_match strips a leading "^" and tries start offsets in turn with one Matcher.
 * Matcher::match walks the pattern item by item and, at a quantifier, hands over to max_expand or
 * min_expand, which call match again for the rest of the pattern. All these calls share one step
 * counter, so the budget covers the whole search and not each start offset.
 */
#include "highlight/pattern.hpp"

#include <cstddef>

namespace tavix::highlight {

namespace {

constexpr long kStepBudget = 1'000'000;

bool ascii_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool ascii_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool ascii_alpha(unsigned char c) { return ascii_lower(c) || ascii_upper(c); }
bool ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool ascii_control(unsigned char c) { return c < 32 || c == 127; }
bool ascii_punct(unsigned char c) { return c > 32 && c < 127 && !ascii_alpha(c) && !ascii_digit(c); }
bool ascii_hex(unsigned char c) { return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// `cls` is the letter after "%": a class, or (any other letter) itself.
bool class_match(unsigned char c, unsigned char cls) {
  bool in = false;
  // Setting bit 0x20 folds upper case to lower, so "%d" and "%D" reach the same case; the last
  // line then inverts the result for the upper-case form.
  switch (cls | 0x20) {
    case 'a':
      in = ascii_alpha(c);
      break;
    case 'c':
      in = ascii_control(c);
      break;
    case 'd':
      in = ascii_digit(c);
      break;
    case 'l':
      in = ascii_lower(c);
      break;
    case 'p':
      in = ascii_punct(c);
      break;
    case 's':
      in = ascii_space(c);
      break;
    case 'u':
      in = ascii_upper(c);
      break;
    case 'w':
      in = ascii_alpha(c) || ascii_digit(c);
      break;
    case 'x':
      in = ascii_hex(c);
      break;
    default:
      // Returns before the inversion below, so an escaped character that is no class stands for
      // itself: "%." matches a dot and "%Z" matches "Z".
      return cls == c;
  }
  return ascii_upper(cls) ? !in : in;
}

class Matcher {
 public:
  Matcher(std::string_view pattern, std::string_view text) : p_(pattern), s_(text) {}

  // The end of the match of p_[pi..] at s_[si..], or npos.
  std::size_t match(std::size_t si, std::size_t pi) {
    while (true) {
      // Counted once per item visited. When the budget runs out npos means "gave up", which
      // callers tell from a plain mismatch with exhausted().
      if (++steps_ > kStepBudget) return npos;
      if (pi == p_.size()) return si;
      // "$" is an anchor only as the last pattern character; elsewhere it falls through and is
      // matched as a literal.
      if (p_[pi] == '$' && pi + 1 == p_.size()) return si == s_.size() ? si : npos;
      const std::size_t ep = item_end(pi);
      // False at the end of the text, yet the loop goes on, because items under "?", "*" or "-"
      // may still match nothing there.
      const bool here = si < s_.size() && single(static_cast<unsigned char>(s_[si]), pi, ep);
      const char q = ep < p_.size() ? p_[ep] : '\0';
      if (q == '?') {
        // Taking the character is tried first, by recursion; if the rest then fails, the loop goes
        // on from the same si as if the item were absent.
        if (here) {
          const std::size_t r = match(si + 1, ep + 1);
          if (r != npos) return r;
        }
        pi = ep + 1;
        continue;
      }
      if (q == '+') return here ? max_expand(si + 1, pi, ep) : npos;
      if (q == '*') return max_expand(si, pi, ep);
      if (q == '-') return min_expand(si, pi, ep);
      if (!here) return npos;
      ++si;
      pi = ep;
    }
  }

  bool exhausted() const { return steps_ > kStepBudget; }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  // One past the single-character item at p_[pi] (a char, ".", "%x" or a set).
  std::size_t item_end(std::size_t pi) const {
    if (p_[pi] == '%') return pi + 2 <= p_.size() ? pi + 2 : p_.size();
    if (p_[pi] == '[') {
      std::size_t i = pi + 1;
      if (i < p_.size() && p_[i] == '^') ++i;
      // The body runs once before "]" is tested, so a "]" right after "[" or "[^" is a member of
      // the set: "[]a]" matches "]" or "a". An escaped "]" does not close the set either.
      do {
        if (i >= p_.size()) return p_.size();
        if (p_[i] == '%') ++i;
        ++i;
      } while (i < p_.size() && p_[i] != ']');
      return i < p_.size() ? i + 1 : p_.size();
    }
    return pi + 1;
  }

  bool single(unsigned char c, std::size_t pi, std::size_t ep) const {
    switch (p_[pi]) {
      case '.':
        return true;
      case '%':
        return pi + 1 < p_.size() && class_match(c, static_cast<unsigned char>(p_[pi + 1]));
      case '[':
        return set_match(c, pi, ep - 1);
      default:
        return static_cast<unsigned char>(p_[pi]) == c;
    }
  }

  // p_[pi] is "[" and p_[last] its "]".
  bool set_match(unsigned char c, std::size_t pi, std::size_t last) const {
    bool want = true;
    std::size_t i = pi + 1;
    if (i < last && p_[i] == '^') {
      want = false;
      ++i;
    }
    for (; i < last; ++i) {
      const auto pc = static_cast<unsigned char>(p_[i]);
      if (pc == '%' && i + 1 < last) {
        if (class_match(c, static_cast<unsigned char>(p_[++i]))) return want;
      } else if (i + 2 < last && p_[i + 1] == '-') {
        // A range needs a character on both sides of the "-" inside the set. In "[-+]" or "[+-]"
        // the dash has no such pair and is compared as a literal.
        if (pc <= c && c <= static_cast<unsigned char>(p_[i + 2])) return want;
        i += 2;
      } else if (pc == c) {
        return want;
      }
    }
    return !want;
  }

  // Greedy: takes as many characters as the item allows, then gives them back one by one until the
  // rest matches. For "%d*2" on "122", n starts at 3, the rest fails at the end of the text, and n
  // = 2 leaves the final "2" to match.
  std::size_t max_expand(std::size_t si, std::size_t pi, std::size_t ep) {
    std::size_t n = 0;
    while (si + n < s_.size() && single(static_cast<unsigned char>(s_[si + n]), pi, ep)) ++n;
    while (true) {
      const std::size_t r = match(si + n, ep + 1);
      // Stopping on an exhausted budget matters here, as each shorter n would otherwise start
      // another hopeless attempt.
      if (r != npos || exhausted()) return r;
      if (n == 0) return npos;
      --n;
    }
  }

  // Lazy: tries the rest of the pattern first and takes one more character only after that fails,
  // so the shortest run wins.
  std::size_t min_expand(std::size_t si, std::size_t pi, std::size_t ep) {
    while (true) {
      const std::size_t r = match(si, ep + 1);
      if (r != npos || exhausted()) return r;
      if (si < s_.size() && single(static_cast<unsigned char>(s_[si]), pi, ep))
        ++si;
      else
        return npos;
    }
  }

  std::string_view p_;
  std::string_view s_;
  long steps_ = 0;
};

}  // namespace

bool pattern_match(std::string_view pattern, std::string_view text) {
  const bool anchored = !pattern.empty() && pattern.front() == '^';
  if (anchored) pattern.remove_prefix(1);
  Matcher m(pattern, text);
  // The bound includes text.size(), so a pattern that can match nothing, such as "a*", also
  // succeeds on an empty text.
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (m.match(at, 0) != Matcher::npos) return true;
    if (anchored || m.exhausted()) return false;
  }
  return false;
}

}  // namespace tavix::highlight
