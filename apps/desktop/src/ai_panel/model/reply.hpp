#pragma once
// A streamed reply as the panel draws it: cut at every "```" into prose and
// code segments, prose cleaned line by line, code without its tag line.
// `ReplyView` re-cuts the growing text and says from which segment on the
// drawing must change, so a long reply is not rebuilt on every poll.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::ai_panel {

/// One prose line to draw: a bullet item or plain text, markup removed.
struct ProseLine {
  bool bullet = false;
  std::string text;
  friend bool operator==(const ProseLine&, const ProseLine&) = default;
};

/// The drawable lines of a prose segment; blank lines give nothing.
std::vector<ProseLine> prose_lines(std::string_view segment);

/// The code of a code segment: a first line of only ASCII letters and
/// digits (the language tag) dropped, line feeds trimmed; none when blank.
std::optional<std::string> code_text(std::string_view segment);

/// One segment: odd positions are code, so an open fence shows as code.
struct Segment {
  bool code = false;
  std::string raw;
  std::vector<ProseLine> lines;     // prose
  std::optional<std::string> text;  // code
};

/// The segments of a reply, kept between polls.
class ReplyView {
 public:
  /// Re-cuts the reply; returns the index of the first segment that changed
  /// (the segment count when none did). Segments before it are kept as they were.
  std::size_t update(std::string_view reply);
  const std::vector<Segment>& segments() const { return segments_; }

 private:
  std::vector<Segment> segments_;
};

}  // namespace tavix::ai_panel
