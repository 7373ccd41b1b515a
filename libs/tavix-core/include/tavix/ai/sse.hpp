#pragma once
// The provider wire formats: chat requests, the streamed reply parser and the
// model lists. Pure functions and a parser value; no I/O.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavix/ai/provider.hpp"
#include "tavix/json/value.hpp"

namespace tavix_core::ai::sse {

/// The request and reply format of a provider.
enum class WireFormat : std::uint8_t { AnthropicMessages = 0, Gemini = 1, ChatCompletions = 2 };

/// The format of a provider (its wire index).
WireFormat format_of(Provider provider);

using Headers = std::vector<std::pair<std::string, std::string>>;

/// One request as the provider expects it. Plain value.
struct HttpRequest {
  std::string url;
  /// Fixed lower-case names, sent in this order.
  Headers headers;
  /// Always an object; keys in the order they are sent.
  json::Value body;
};

/// Anthropic API version header value.
inline constexpr std::string_view kAnthropicVersion = "2026-10-21";

/// The chat request of a conversation. A key takes part when present and not
/// empty; the system prompt is always sent.
HttpRequest build(const AiConfig& config, const std::optional<std::string>& key, std::string_view system,
                  const std::vector<Message>& messages);

/// URL and headers of the model-list request.
std::pair<std::string, Headers> models_request(const AiConfig& config, const std::optional<std::string>& key);

/// Model ids of a model-list reply; empty for anything unexpected.
std::vector<std::string> parse_models(std::string_view body, std::uint8_t wire_index);

/// The installed model to use for the wanted one: exact, same family, a
/// "coder", else the first; none for an empty list.
std::optional<std::string> best_local_match(std::string_view wanted, const std::vector<std::string>& installed);

/// Turns a streamed body (server-sent events) into text pieces, the stop
/// reason and a pending error. One task; no locking; never fails.
class StreamParser {
 public:
  explicit StreamParser(WireFormat format) : format_(format) {}

  /// The text pieces of the complete lines in the chunk, in order.
  std::vector<std::string> feed(std::string_view chunk);
  /// The piece of a last line without a line feed, if any. Once, at the end.
  std::vector<std::string> finish();
  /// One complete line: records stop reasons and errors, gives its text.
  std::optional<std::string> line(std::string_view text);

  WireFormat format() const { return format_; }
  /// Bytes of a line not yet ended.
  std::size_t pending() const { return buffer_.size(); }
  const std::optional<std::string>& stop_reason() const { return stop_reason_; }
  /// The pending error, leaving none.
  std::optional<std::string> take_error() { return std::exchange(error_, std::nullopt); }

 private:
  WireFormat format_;
  std::string buffer_;
  std::optional<std::string> stop_reason_;
  std::optional<std::string> error_;
};

}  // namespace tavix_core::ai::sse
