#pragma once
// One HTTP request over libcurl, driven step by step from one blocking-pool
// thread: wait for the response headers, then take the body chunk by chunk.
// Every wait polls in short slices so a cancel flag and deadlines act fast.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "tavix/ai/client.hpp"
#include "tavix/ai/sse.hpp"
#include "tavix/lib/error.hpp"

namespace tavix_core::ai::detail {

/// The process-wide client: curl's global set-up, once; its failure text is
/// kept ("Couldn't start the HTTPS client: {}").
Status http_client();

class HttpCall {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Step { Ready, Ended, TimedOut, Failed, Cancelled };

  /// Starts the request (body empty: GET, else POST with the body).
  HttpCall(const std::string& url, const sse::Headers& headers, std::string body, const ClientLimits& limits,
           const std::atomic<bool>* cancelled);
  ~HttpCall();
  HttpCall(const HttpCall&) = delete;
  HttpCall& operator=(const HttpCall&) = delete;

  /// Waits until the response headers arrived (Ready) or the deadline.
  Step headers(Clock::time_point deadline);
  long status() const { return status_; }
  /// The next piece of body into `out` (Ready), the end of the body, or a
  /// time-out at the deadline.
  Step chunk(Clock::time_point deadline, std::string& out);
  /// Reads the rest of the body until the deadline (none: no limit); the
  /// body, or none on a failure or time-out.
  std::optional<std::string> rest(std::optional<Clock::time_point> deadline);
  /// What failed after Step::Failed.
  const SendFailure& failure() const { return failure_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  long status_ = 0;
  SendFailure failure_;
  const std::atomic<bool>* cancelled_;
  ClientLimits::Duration poll_;
  Step pump(Clock::time_point deadline, bool want_headers, std::string* out);
};

}  // namespace tavix_core::ai::detail
