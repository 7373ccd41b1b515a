/*
 * Turns a chat request into HTTP against the configured provider and feeds the streamed reply into
 * a shared AiRun that other threads can read or cancel. stream() spawns a task whose blocking half
 * calls run_stream, which picks a local model if needed, sends the request, and pushes parsed text
 * chunk by chunk. Its outcome goes through without_secrets and then to AiRun::finish. AiRun guards
 * text, model, state and task handle with separate mutexes and bumps a revision counter after text
 * and state changes. The functions at the end build the sentences shown for failures, and
 * list_models reuses the model fetch that local lookup relies on.
 */
#include "tavix/ai/client.hpp"

#include <curl/curl.h>

#include <fmt/format.h>

#include "http.hpp"
#include "tavix/ai/sse.hpp"
#include "tavix/json/parse.hpp"
#include "tavix/json/write.hpp"
#include "tavix/runtime/runtime.hpp"
#include "tavix/text/ascii.hpp"
#include "tavix/text/utf8.hpp"

namespace tavix_core::ai {

namespace {

using Clock = std::chrono::steady_clock;
using detail::HttpCall;
using Step = HttpCall::Step;

// Held only while the whole struct is copied in or out, so a reader never sees a half-written set
// of limits.
std::mutex limits_mutex;
ClientLimits limits_value;  // guarded by limits_mutex

// Null both for a value that is no object and for an absent key, so http_error can probe a body of
// unknown shape without checking types first.
const json::Value* member(const json::Value& v, std::string_view key) {
  return v.is_object() ? v.as_object().find(key) : nullptr;
}

// The first `n` characters (not bytes) of a text.
std::string_view first_chars(std::string_view s, std::size_t n) {
  // An ill-formed sequence has length 0, so the index stays there while the count runs on to n:
  // the prefix then ends just before that byte and the loop still terminates.
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size() && count < n; ++count) i += chars::utf8_sequence(s, i);
  return s.substr(0, std::min(i, s.size()));
}

// The longest prefix of `s` within `bytes` that ends on a character boundary.
std::string_view prefix_within(std::string_view s, std::size_t bytes) {
  if (s.size() <= bytes) return s;
  // Reading s[end] is in bounds because s is longer than the limit here. Continuation bytes
  // (10xxxxxx) are stepped over backwards: for "aé" (61 C3 A9) and a limit of 2, s[2] is A9, so
  // the end moves to 1 and "a" is kept.
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

// The match is exact and case-sensitive; no reason at all, or another one such as "stop", is not a
// limit.
bool is_limit(const std::optional<std::string>& reason) {
  return reason && (*reason == "length" || *reason == "max_tokens" || *reason == "MAX_TOKENS");
}

// The provider's models, or the sentence when they cannot be read.
Result<std::vector<std::string>> fetch_models(const AiConfig& config, const ClientLimits& limits,
                                              const std::atomic<bool>* cancelled) {
  if (auto client = detail::http_client(); !client) return client.error();
  const auto key = get_key(config.provider);
  auto [url, headers] = sse::models_request(config, key);
  HttpCall call(url, headers, "", limits, cancelled);
  switch (call.headers(Clock::now() + limits.list)) {
    case Step::Ready:
      break;
    case Step::TimedOut:
      return Error::message(fmt::format("No response from {} after 15s.", config.host()));
    case Step::Cancelled:
      return Error::message("Cancelled");
    default:
      return Error::message(without_secrets(send_error(config, call.failure()), key));
  }
  // A body that cannot be read counts as empty, so an error status still yields its sentence, just
  // without a detail.
  std::string body = call.rest(std::nullopt).value_or("");
  if (call.status() < 200 || call.status() > 299)
    return Error::message(without_secrets(http_error(config, call.status(), body), key));
  return sse::parse_models(body, config.provider.wire_index());
}

// The streaming task's work, on one blocking-pool thread. None: ended
// without error. `key` is the key once read, for the caller to keep out of
// the failure's text.
std::optional<std::string> run_stream(AiRun& run, AiConfig config, const std::string& system,
                                      const std::vector<Message>& messages, std::optional<std::string>& key) {
  // One copy serves the whole run; a later use_client_limits affects only runs that have not read
  // theirs yet.
  const ClientLimits limits = client_limits();
  auto is_cancelled = [&run] { return run.cancelled(); };

  if (config.provider.local_lookup()) {
    auto installed = fetch_models(config, limits, run.cancel_flag());
    // Must come before the check of the result: a cancelled fetch also comes back as an error and
    // would be reported as a server that is down.
    if (is_cancelled()) return std::nullopt;
    if (!installed) return local_down(config);  // whatever failed, the server counts as down
    auto pick = sse::best_local_match(config.model, *installed);
    if (!pick) return no_local_models(config);
    // The config is this function's own copy, so the picked name reaches the request body and the
    // later error sentences; set_model makes it visible to readers of the run.
    config.model = *pick;
    run.set_model(*pick);
  }

  // Stored in the caller's variable before anything is sent, so every failure from here on can
  // have the key removed from its text.
  key = get_key(config.provider);
  if (config.provider.hosted() && !key)
    return fmt::format("No API key for {}. Add it in AI settings (it's stored in the system keychain).",
                       config.provider.label());
  sse::HttpRequest request = sse::build(config, key, system, messages);
  if (auto client = detail::http_client(); !client) return client.error().text();

  // At least five seconds: a setting of 0 or 3 waits 5, a setting of 60 waits 60. The same span
  // limits the wait for the headers and, later, each silence between pieces of content.
  const std::uint64_t wait_secs = std::max<std::uint64_t>(config.timeout_secs, 5);
  const auto wait = limits.second * static_cast<Clock::rep>(wait_secs);
  HttpCall call(request.url, request.headers, json::to_compact(request.body), limits, run.cancel_flag());
  switch (call.headers(Clock::now() + wait)) {
    case Step::Ready:
      break;
    case Step::Cancelled:
      return std::nullopt;
    case Step::TimedOut:
      return fmt::format("No response from {} after {}s. Check the base URL, or raise the timeout in AI settings.",
                         config.host(), wait_secs);
    default:
      return send_error(config, call.failure());
  }
  if (call.status() < 200 || call.status() > 299) {
    // An error body gets its own short deadline; if it does not arrive, the sentence is built from
    // the status alone.
    std::string body = call.rest(Clock::now() + limits.error_body).value_or("");
    if (is_cancelled()) return std::nullopt;
    return http_error(config, call.status(), body);
  }

  sse::StreamParser parser(sse::format_of(config.provider));
  std::size_t text_bytes = 0;
  bool full = false;
  // Text beyond the cap is dropped; what came before it stays.
  auto append = [&](std::vector<std::string> pieces) {
    for (const auto& p : pieces) {
      if (full) return;
      // The subtraction cannot wrap, since what is kept never exceeds the room left. With 10 bytes
      // left and a piece of 12, at most 10 are kept and full is set. Text that fits exactly leaves
      // full unset until another non-empty piece arrives.
      const std::string_view kept = prefix_within(p, kReplyCap - text_bytes);
      full = kept.size() < p.size();
      // Nothing is kept when the piece is empty or its first character does not fit; in the second
      // case full is already set.
      if (kept.empty()) continue;
      run.push(kept);
      text_bytes += kept.size();
    }
  };
  const auto deadline = Clock::now() + limits.reply;
  // Only content counts against the silence limit: comments and events
  // without text or a stop reason keep no reply alive.
  auto content_at = Clock::now();
  std::string piece;
  for (;;) {
    if (is_cancelled()) return std::nullopt;
    // Looked at only between chunks; it ends a reply that keeps sending content and so never meets
    // the silence limit.
    if (Clock::now() > deadline) return "The reply took longer than 10 minutes and was stopped.";
    // The deadline counts from the last content, not from the last chunk, so a stream of bare
    // keep-alive comments still times out.
    switch (call.chunk(content_at + wait, piece)) {
      case Step::Ready: {
        // Taken before the feed, to tell afterwards whether this chunk brought text or a new stop
        // reason.
        const std::size_t before = text_bytes;
        const std::optional<std::string> reason = parser.stop_reason();
        append(parser.feed(piece));
        // Checked after the append, so text that preceded the error in the same chunk stays in the
        // run.
        if (auto e = parser.take_error()) return e;
        // A line that never ends would grow without bound as well.
        if (full || parser.pending() > kReplyCap) return std::string(kReplyCapText);
        if (text_bytes != before || parser.stop_reason() != reason) content_at = Clock::now();
        continue;
      }
      case Step::Cancelled:
        return std::nullopt;
      case Step::TimedOut:
        return fmt::format("The model stopped responding (no data for {}s).", wait_secs);
      case Step::Failed:
        return "The connection dropped: " + call.failure().text;
      case Step::Ended:
        break;
    }
    // Reached only when the stream has ended: the break above leaves just the switch, and the
    // other cases return or continue.
    break;
  }
  // The parser may still hold an unfinished last piece, so the error and cap checks are repeated
  // for what it gives up here.
  append(parser.finish());
  if (auto e = parser.take_error()) return e;
  if (full) return std::string(kReplyCapText);
  if (text_bytes > 0) {
    // A cut-off reply still counts as a success, with this note added to its text. The note is
    // pushed directly and is not measured against the cap.
    if (is_limit(parser.stop_reason())) run.push("\n\n_(Reply cut off: the model hit its output limit.)_");
    return std::nullopt;
  }
  if (is_limit(parser.stop_reason())) return "The model ran out of output tokens before writing an answer.";
  return fmt::format("{} returned no text. Is \"{}\" a chat model this endpoint serves?", config.host(), config.model);
}

}  // namespace

ClientLimits client_limits() {
  std::lock_guard lock(limits_mutex);
  return limits_value;
}

void use_client_limits(ClientLimits limits) {
  std::lock_guard lock(limits_mutex);
  limits_value = limits;
}

AiRun::AiRun(std::string model) : model_(std::move(model)) {}

// The revision moves only after the text is in place, so a reader that sees the new number and
// then calls text() finds the addition there.
void AiRun::push(std::string_view text) {
  {
    std::lock_guard lock(text_mutex_);
    text_.append(text);
  }
  revision_.fetch_add(1, std::memory_order_release);
}

// Returns a copy, because a later push may reallocate the string.
std::string AiRun::text() const {
  std::lock_guard lock(text_mutex_);
  return text_;
}

std::string AiRun::model() const {
  std::lock_guard lock(model_mutex_);
  return model_;
}

void AiRun::set_model(std::string model) {
  std::lock_guard lock(model_mutex_);
  model_ = std::move(model);
}

RunState AiRun::state() const {
  std::lock_guard lock(state_mutex_);
  return state_;
}

void AiRun::cancel() {
  // The flag must be set before the task slot is emptied. set_task checks the flag under the same
  // mutex, so either the handle is found here or set_task sees the flag and aborts it itself.
  cancelled_.store(true, std::memory_order_release);
  std::optional<AbortHandle> task;
  {
    std::lock_guard lock(task_mutex_);
    task = std::exchange(task_, std::nullopt);
  }
  if (task) task->abort();
  {
    std::lock_guard lock(state_mutex_);
    // A run that is already Done or Failed keeps its outcome.
    if (state_.kind == RunState::Kind::Running) state_.kind = RunState::Kind::Cancelled;
  }
  revision_.fetch_add(1, std::memory_order_release);
}

// Only a Running state changes, so an earlier cancellation is not overwritten and a second call
// leaves the outcome as it is. No failure means Done.
void AiRun::finish(std::optional<std::string> failure) {
  {
    std::lock_guard lock(state_mutex_);
    if (state_.kind == RunState::Kind::Running) {
      if (failure)
        state_ = {RunState::Kind::Failed, std::move(*failure)};
      else
        state_.kind = RunState::Kind::Done;
    }
  }
  revision_.fetch_add(1, std::memory_order_release);
}

void AiRun::set_task(AbortHandle task) {
  std::lock_guard lock(task_mutex_);
  if (cancelled()) {
    task.abort();
    return;
  }
  task_ = std::move(task);
}

std::shared_ptr<AiRun> stream(AiConfig config, std::string system, std::vector<Message> messages) {
  auto run = std::make_shared<AiRun>(config.model);
  // Captures nothing and takes everything as parameters: those live in the coroutine's frame,
  // whereas captures would live in this closure, which is gone once stream() returns while the
  // task may still run.
  auto task = [](std::shared_ptr<AiRun> run, AiConfig config, std::string system,
                 std::vector<Message> messages) -> asio::awaitable<void> {
    // The blocking half owns its copies and ends the run itself, so an
    // aborted task still leaves a finished run behind.
    auto work = [run, config = std::move(config), system = std::move(system), messages = std::move(messages)] {
      std::optional<std::string> key;
      std::optional<std::string> failure = run_stream(*run, config, system, messages, key);
      if (failure) failure = without_secrets(std::move(*failure), key);
      run->finish(std::move(failure));
    };
    co_await run_blocking(std::move(work));
  };
  auto handle = spawn(task(run, std::move(config), std::move(system), std::move(messages)));
  run->set_task(handle.abort_handle());
  return run;
}

asio::awaitable<Result<std::vector<std::string>>> list_models(AiConfig config) {
  // The limits are read when the work starts on the pool thread. There is no run behind this call,
  // hence no cancel flag.
  auto work = [config = std::move(config)] { return fetch_models(config, client_limits(), nullptr); };
  co_return co_await run_blocking(std::move(work));
}

std::string without_secrets(std::string text, const std::optional<std::string>& key) {
  // An empty key would match at every position, so it is skipped. The search resumes after the
  // inserted mark, which therefore is never searched again itself.
  if (key && !key->empty()) {
    for (std::size_t at = text.find(*key); at != std::string::npos; at = text.find(*key, at + kHidden.size()))
      text.replace(at, key->size(), kHidden);
  }
  // RFC 6750's token characters, after "Bearer" in any case and blanks.
  auto token_char = [](char c) {
    return chars::is_alnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~' || c == '+' ||
           c == '/' || c == '=';
  };
  // Lowering changes only ASCII letters and keeps the length, so positions found here are valid in
  // the original text.
  const std::string lower = chars::lowered(text);
  std::string out;
  std::size_t copied = 0;
  for (std::size_t at = lower.find("bearer"); at != std::string::npos; at = lower.find("bearer", at + 6)) {
    std::size_t from = at + 6;
    while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
    std::size_t to = from;
    while (to < text.size() && token_char(text[to])) ++to;
    // At least one blank and one token character must follow the word: "bearer: x" and a closing
    // "bearer " stay as they are. In "Bearer abc.def failed" the word and blank are copied,
    // "abc.def" is replaced, and copying goes on from " failed".
    if (from == at + 6 || to == from) continue;
    out.append(text, copied, from - copied);
    out += kHidden;
    copied = to;
  }
  if (copied == 0) return text;
  out.append(text, copied);
  return out;
}

std::string http_error(const AiConfig& config, long status, std::string_view body) {
  std::string detail;
  bool found = false;
  if (auto parsed = json::parse(body)) {
    const json::Value* error = member(*parsed, "error");
    // Tried in order: error.message, a top-level message, then error itself when it is a plain
    // string, as in {"error":"model not found"}.
    const json::Value* candidates[] = {error ? member(*error, "message") : nullptr, member(*parsed, "message"), error};
    for (const json::Value* c : candidates)
      if (c && c->is_string()) {
        detail = c->as_string();
        found = true;
        break;
      }
  }
  // Applies to bodies that are not JSON or hold none of those strings. A string that was found but
  // is empty still counts, so the raw body is not shown in its place.
  if (!found) detail = std::string(first_chars(body, 300));
  detail = std::string(chars::trim_white_space(detail));
  std::string lead;
  if (status == 400)
    lead = "The provider rejected the request.";
  else if (status == 401 || status == 403)
    lead = fmt::format("The {} API key was rejected. Check it in AI settings.", config.provider.label());
  else if (status == 404)
    lead =
        fmt::format("Not found at {}: check the base URL and that model \"{}\" exists.", config.host(), config.model);
  else if (status == 429)
    lead = "Rate limited or out of credit. Wait a moment, or check your plan.";
  else if (status >= 500 && status <= 599)
    lead = fmt::format("{} had a server error. Try again shortly.", config.provider.label());
  else
    lead = fmt::format("Request failed with HTTP {}.", status);
  // For example, status 429 with the detail "slow down" ends in "(HTTP 429: slow down)", and
  // without a detail in "(HTTP 429)".
  if (detail.empty()) return fmt::format("{} (HTTP {})", lead, status);
  return fmt::format("{} (HTTP {}: {})", lead, status, detail);
}

std::string send_error(const AiConfig& config, const SendFailure& failure) {
  const std::string host = config.host();
  // The client sets no transfer time-out, only the connect one: a time-out
  // means the connect failed, and a local server that can't be reached is down.
  if (config.provider.local_lookup() &&
      (failure.code == CURLE_COULDNT_CONNECT || failure.code == CURLE_OPERATION_TIMEDOUT ||
       failure.text.find("refused") != std::string::npos))
    return local_down(config);
  switch (failure.code) {
    case CURLE_COULDNT_CONNECT:
      return fmt::format("Connection refused by {}. Is the server running and the base URL right?", host);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return fmt::format("Couldn't resolve {}. Check the base URL and your network.", host);
    case CURLE_OPERATION_TIMEDOUT:
      return fmt::format("Timed out connecting to {}.", host);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return fmt::format("Secure connection to {} failed (TLS/certificate).", host);
    default:
      break;
  }
  std::string text = failure.text;
  const std::string base = config.base();
  // An empty base would match everywhere and never finish. Resuming after the inserted host keeps
  // the loop finite even when the host itself contains the base.
  if (!base.empty())
    for (std::size_t at = text.find(base); at != std::string::npos; at = text.find(base, at + host.size()))
      text.replace(at, base.size(), host);
  return fmt::format("Couldn't reach {}: {}", host, text);
}

std::string local_down(const AiConfig& config) {
  if (config.provider == Provider::Ollama)
    return fmt::format("Ollama isn't running at {}. Open the Ollama app (or run `ollama serve`), then try again.",
                       config.host());
  return fmt::format("{} isn't answering at {}. Start its local server, then try again.", config.provider.label(),
                     config.host());
}

std::string no_local_models(const AiConfig& config) {
  if (config.provider == Provider::Ollama)
    return "Ollama has no models installed. In a terminal run: ollama pull qwen2.5-coder:7b (or qwen2.5-coder:1.5b "
           "for a small one).";
  return fmt::format("{} has no models loaded. Load one, then try again.", config.provider.label());
}

}  // namespace tavix_core::ai
