#pragma once
// The assistant's network side: one streamed reply per `stream` call into a
// shared run that views poll, the model lists, and the sentences for every
// failure. All network work runs on the runtime's blocking pool; the caller
// never waits.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "tavix/ai/provider.hpp"
#include "tavix/lib/error.hpp"
#include "tavix/runtime/join_handle.hpp"

namespace tavix_core::ai {

/// The user agent of every request.
inline constexpr std::string_view kUserAgent = "Tavix/0.1.0";

/// The time limits of the client. Tests shorten them.
struct ClientLimits {
  using Duration = std::chrono::steady_clock::duration;
  /// TCP connect and TLS handshake.
  Duration connect = std::chrono::seconds(10);
  /// Model list until the response headers (list_models and the local look-up).
  Duration list = std::chrono::seconds(15);
  /// Body of an error status.
  Duration error_body = std::chrono::seconds(10);
  /// Whole reply from the response headers, checked before each chunk wait.
  Duration reply = std::chrono::seconds(600);
  /// Length of one second of the configured wait (timeout_secs).
  Duration second = std::chrono::seconds(1);
  /// Longest poll of the transfer; cancel and timers act within it.
  Duration poll = std::chrono::milliseconds(50);
};

/// The limits in force (process-wide).
ClientLimits client_limits();
/// Replaces the limits of later requests.
void use_client_limits(ClientLimits limits);

/// Where a reply stands. Leaves Running exactly once.
struct RunState {
  enum class Kind : std::uint8_t { Running, Done, Failed, Cancelled };
  Kind kind = Kind::Running;
  /// The sentence to show when Failed; empty otherwise.
  std::string message;
  friend bool operator==(const RunState&, const RunState&) = default;
};

/// One streamed reply, shared by the caller and the streaming task. Every
/// member may be called from any thread.
class AiRun {
 public:
  using Clock = std::chrono::steady_clock;

  explicit AiRun(std::string model);
  AiRun(const AiRun&) = delete;
  AiRun& operator=(const AiRun&) = delete;

  /// When stream() was called.
  Clock::time_point started() const { return started_; }
  /// Starts at 1; grows after every change a poller must see (acquire).
  std::uint64_t revision() const { return revision_.load(std::memory_order_acquire); }

  /// Appends reply text, then bumps the revision. Streaming task only.
  void push(std::string_view text);
  std::string text() const;
  std::string model() const;
  RunState state() const;
  /// Stops the run: a running one becomes Cancelled, a finished one keeps
  /// its state; the revision grows either way.
  void cancel();
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
  /// The flag cancel sets, for transfers that poll it.
  const std::atomic<bool>* cancel_flag() const { return &cancelled_; }

  // Streaming task only.
  void set_model(std::string model);
  /// Running becomes Done (no message) or Failed; a later state is kept.
  void finish(std::optional<std::string> failure);
  /// Stores the task's abort handle; aborts at once after an earlier cancel.
  void set_task(AbortHandle task);

 private:
  const Clock::time_point started_ = Clock::now();
  mutable std::mutex text_mutex_;
  std::string text_;
  mutable std::mutex state_mutex_;
  RunState state_;
  mutable std::mutex task_mutex_;
  std::optional<AbortHandle> task_;
  mutable std::mutex model_mutex_;
  std::string model_;
  std::atomic<std::uint64_t> revision_{1};
  std::atomic<bool> cancelled_{false};
};

/// Sends one chat request and returns its run at once; never fails (every
/// failure ends as Failed in the run).
std::shared_ptr<AiRun> stream(AiConfig config, std::string system, std::vector<Message> messages);

/// The provider's model ids, or the sentence to show. Runs on the runtime.
asio::awaitable<Result<std::vector<std::string>>> list_models(AiConfig config);

/// A request that got no response: the HTTP library's code and texts.
struct SendFailure {
  /// libcurl's CURLcode.
  int code = 0;
  /// The library's own message for the failure.
  std::string text;
};

/// Reply text kept at most (bytes of UTF-8); the run then stops with
/// kReplyCapText, keeping the text up to the cap.
inline constexpr std::size_t kReplyCap = 4u << 20;
inline constexpr std::string_view kReplyCapText = "The reply passed 4 MiB of text and was stopped.";

/// What stands in an error text for a key or a bearer token.
inline constexpr std::string_view kHidden = "[hidden]";

/// `text` with every occurrence of `key` (when not empty) and the token of
/// every "Bearer {token}" replaced by kHidden. Every failure of a run and of
/// a model list passes through it before anyone sees it.
std::string without_secrets(std::string text, const std::optional<std::string>& key);

/// The sentence for an HTTP error status and its body.
std::string http_error(const AiConfig& config, long status, std::string_view body);
/// The sentence for a request that got no response.
std::string send_error(const AiConfig& config, const SendFailure& failure);
/// A local server that does not answer.
std::string local_down(const AiConfig& config);
/// A local server without models.
std::string no_local_models(const AiConfig& config);

}  // namespace tavix_core::ai
