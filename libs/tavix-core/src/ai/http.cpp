/*
 * Carries one HTTP request over libcurl's multi interface, through function pointers bound at run
 * time. The constructor prepares the handles, and the transfer then advances only while headers,
 * chunk or rest are running pump. During multi_perform the callbacks fill Impl with body bytes and
 * the end-of-headers mark, and pump hands these on. http_client does the process-wide TLS and curl
 * set-up, which the constructor doesn't do itself. No lock guards Impl, so one thread at a time
 * may drive a call.
 */
#include "http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "tavix/lib/library.hpp"
#include "tavix/runtime/runtime.hpp"

namespace tavix_core::ai::detail {

namespace {

// The libcurl calls, from the library loaded on the first request: linked,
// it and the dozen libraries under it would load at every start.
struct Curl {
  // decltype takes the signatures from curl's header without using the symbols, so nothing here
  // has to be linked.
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_easy_init) easy_init;
  // The pointer is variadic and converts nothing: option values must be passed as exactly long,
  // curl_off_t or a pointer, hence the 1L and the casts below.
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_cleanup) multi_cleanup;
};

// Null when the library or one of its calls is missing. Loaded once, kept.
const Curl* curl() {
  // A static local is initialised once even when threads race for it. A failed load is kept too,
  // so later calls return null without trying again.
  static const std::optional<Curl> loaded = []() -> std::optional<Curl> {
    void* lib = open_library("curl", "4");
    Curl c{};
    // One missing call rejects the whole table, so callers test the table and not each pointer.
    const bool all = bind_function(lib, "curl_global_init", c.global_init) &&
                     bind_function(lib, "curl_easy_strerror", c.easy_strerror) &&
                     bind_function(lib, "curl_easy_init", c.easy_init) &&
                     bind_function(lib, "curl_easy_setopt", c.easy_setopt) &&
                     bind_function(lib, "curl_easy_getinfo", c.easy_getinfo) &&
                     bind_function(lib, "curl_easy_cleanup", c.easy_cleanup) &&
                     bind_function(lib, "curl_slist_append", c.slist_append) &&
                     bind_function(lib, "curl_slist_free_all", c.slist_free_all) &&
                     bind_function(lib, "curl_multi_init", c.multi_init) &&
                     bind_function(lib, "curl_multi_add_handle", c.multi_add_handle) &&
                     bind_function(lib, "curl_multi_remove_handle", c.multi_remove_handle) &&
                     bind_function(lib, "curl_multi_perform", c.multi_perform) &&
                     bind_function(lib, "curl_multi_info_read", c.multi_info_read) &&
                     bind_function(lib, "curl_multi_poll", c.multi_poll) &&
                     bind_function(lib, "curl_multi_cleanup", c.multi_cleanup);
    if (!all) return std::nullopt;
    return c;
  }();
  return loaded ? &*loaded : nullptr;
}

}  // namespace

Status http_client() {
  static const Status client = [] {
    // Runs before curl_global_init, which brings up libcurl's own TLS backend.
    init_tls();
    const Curl* lib = curl();
    if (!lib) return Status(Error::message("Couldn't start the HTTPS client: libcurl could not be loaded"));
    const CURLcode rc = lib->global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK)
      return Status(Error::message(fmt::format("Couldn't start the HTTPS client: {}", lib->easy_strerror(rc))));
    return Status();
  }();
  return client;
}

// The callbacks and the error buffer hold addresses inside this object. It sits on the heap behind
// impl_, so they stay valid until the handles are released.
struct HttpCall::Impl {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  // libcurl doesn't copy CURLOPT_POSTFIELDS, so this string has to stay unchanged for the whole
  // transfer.
  std::string body;
  std::string pending;  // body bytes not yet handed on
  bool headers_done = false;
  // Set together with result once the transfer is over, or by the constructor when it could not
  // begin.
  bool ended = false;
  CURLcode result = CURLE_OK;
  // libcurl may leave this empty on a failure; pump then falls back to the general text for the
  // code.
  char error[CURL_ERROR_SIZE] = {};

  static size_t on_body(char* data, size_t size, size_t n, void* self) {
    static_cast<Impl*>(self)->pending.append(data, size * n);
    // Returning fewer bytes than were offered would make libcurl abort the transfer with a write
    // error.
    return size * n;
  }
  static size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* self = static_cast<Impl*>(user);
    const std::string_view line(data, size * n);
    // libcurl passes one header line per call, and the blank line closes the block.
    if (line == "\r\n" || line == "\n") {
      long code = 0;
      curl()->easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &code);
      if (code >= 200) self->headers_done = true;  // 1xx blocks are followed by the real one
    }
    return size * n;
  }
};

HttpCall::HttpCall(const std::string& url, const sse::Headers& headers, std::string body, const ClientLimits& limits,
                   const std::atomic<bool>* cancelled)
    : impl_(std::make_unique<Impl>()), cancelled_(cancelled), poll_(limits.poll) {
  Impl& i = *impl_;
  i.body = std::move(body);
  // The constructor doesn't report failure directly: it marks the call as ended, and the first
  // headers or chunk returns Failed with this code and text.
  if (!curl()) {
    i.ended = true;
    i.result = CURLE_FAILED_INIT;
    std::snprintf(i.error, sizeof i.error, "%s", "libcurl could not be loaded");
    return;
  }
  i.multi = curl()->multi_init();
  i.easy = curl()->easy_init();
  // Either handle may be null here, so the destructor tests each before releasing it.
  if (!i.multi || !i.easy) {
    i.ended = true;
    i.result = CURLE_OUT_OF_MEMORY;
    return;
  }
  for (const auto& [name, value] : headers)
    i.header_list = curl()->slist_append(i.header_list, std::string(name).append(": ").append(value).c_str());
  // A header name with no value removes the header. Without this libcurl may send "Expect:
  // 100-continue" on a larger POST and pause for the server's answer.
  i.header_list = curl()->slist_append(i.header_list, "Expect:");
  curl()->easy_setopt(i.easy, CURLOPT_URL, url.c_str());
  curl()->easy_setopt(i.easy, CURLOPT_HTTPHEADER, i.header_list);
  // libcurl copies string options such as this one, the URL and the CA path, so temporaries are
  // enough.
  curl()->easy_setopt(i.easy, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
  curl()->easy_setopt(i.easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for time-outs, which would be unsuitable in a program with
  // several threads.
  curl()->easy_setopt(i.easy, CURLOPT_NOSIGNAL, 1L);
  curl()->easy_setopt(i.easy, CURLOPT_CONNECTTIMEOUT_MS,
                      static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(limits.connect).count()));
  // The first option checks the certificate chain against the CA file, the second that the
  // certificate names the requested host.
  curl()->easy_setopt(i.easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl()->easy_setopt(i.easy, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string ca = system_ca_file();
  curl()->easy_setopt(i.easy, CURLOPT_CAINFO, ca.c_str());
  curl()->easy_setopt(i.easy, CURLOPT_ERRORBUFFER, i.error);
  curl()->easy_setopt(i.easy, CURLOPT_WRITEFUNCTION, &Impl::on_body);
  curl()->easy_setopt(i.easy, CURLOPT_WRITEDATA, &i);
  curl()->easy_setopt(i.easy, CURLOPT_HEADERFUNCTION, &Impl::on_header);
  curl()->easy_setopt(i.easy, CURLOPT_HEADERDATA, &i);
  if (!i.body.empty()) {
    curl()->easy_setopt(i.easy, CURLOPT_POST, 1L);
    curl()->easy_setopt(i.easy, CURLOPT_POSTFIELDS, i.body.data());
    // An explicit size lets the body contain zero bytes; otherwise libcurl would measure it with
    // strlen.
    curl()->easy_setopt(i.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(i.body.size()));
  }
  // This only registers the transfer. Bytes move once pump calls multi_perform.
  curl()->multi_add_handle(i.multi, i.easy);
}

// The order matters: the easy handle leaves the multi handle before either is cleaned up, and the
// header list, which the easy handle refers to, goes last. Destroying a call midway drops its
// transfer.
HttpCall::~HttpCall() {
  Impl& i = *impl_;
  if (!curl()) return;
  if (i.multi && i.easy) curl()->multi_remove_handle(i.multi, i.easy);
  if (i.easy) curl()->easy_cleanup(i.easy);
  if (i.multi) curl()->multi_cleanup(i.multi);
  curl()->slist_free_all(i.header_list);
}

// The tests run in a fixed order: what is already buffered, the end, the cancel flag, the
// transfer, the deadline. Body bytes that arrived before a failure are therefore delivered by
// chunk before Failed is reported.
HttpCall::Step HttpCall::pump(Clock::time_point deadline, bool want_headers, std::string* out) {
  Impl& i = *impl_;
  for (;;) {
    if (want_headers ? i.headers_done : !i.pending.empty()) {
      if (want_headers) {
        curl()->easy_getinfo(i.easy, CURLINFO_RESPONSE_CODE, &status_);
      } else {
        *out = std::move(i.pending);
        // A moved-from string has unspecified contents, and stale bytes would be delivered again
        // as the next chunk.
        i.pending.clear();
      }
      return Step::Ready;
    }
    if (i.ended) {
      if (i.result != CURLE_OK) {
        // The fallback calls through the curl table, which is null if loading failed; the
        // constructor fills the error text in that case, so the call isn't reached.
        failure_ = {static_cast<int>(i.result), i.error[0] ? std::string(i.error) : curl()->easy_strerror(i.result)};
        return Step::Failed;
      }
      if (want_headers) {  // a response without a header block ends here
        curl()->easy_getinfo(i.easy, CURLINFO_RESPONSE_CODE, &status_);
        i.headers_done = true;
        return Step::Ready;
      }
      return Step::Ended;
    }
    // Tested once per turn of the loop, so a cancel is noticed after about one poll slice.
    if (cancelled_ && cancelled_->load(std::memory_order_acquire)) return Step::Cancelled;
    // The transfer is read before the deadline is judged: a poll that
    // returns late (a loaded machine) must not hide what arrived in time.
    const auto now = Clock::now();
    int running = 0;
    curl()->multi_perform(i.multi, &running);
    int left = 0;
    // Only one easy handle was added, so a done message can only be about this transfer.
    while (CURLMsg* msg = curl()->multi_info_read(i.multi, &left))
      if (msg->msg == CURLMSG_DONE) {
        i.ended = true;
        i.result = msg->data.result;
      }
    // Back to the top, where results are handed out, before the deadline can turn them into a
    // time-out.
    if (i.ended || (want_headers ? i.headers_done : !i.pending.empty())) continue;
    if (now >= deadline) return Step::TimedOut;
    // Waits for the shorter of the poll slice and the time left: with 50 ms slices and 20 ms left
    // it waits 20. A rest below 1 ms would round to 0 and spin, so at least 1 ms is passed.
    const auto slice = std::min<Clock::duration>(poll_, deadline - now);
    curl()->multi_poll(
        i.multi, nullptr, 0,
        static_cast<int>(std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(slice).count())),
        nullptr);
  }
}

HttpCall::Step HttpCall::headers(Clock::time_point deadline) { return pump(deadline, true, nullptr); }

HttpCall::Step HttpCall::chunk(Clock::time_point deadline, std::string& out) {
  // After any step other than Ready, the caller finds an empty string and no leftovers.
  out.clear();
  return pump(deadline, false, &out);
}

std::optional<std::string> HttpCall::rest(std::optional<Clock::time_point> deadline) {
  std::string body, piece;
  // Without a deadline the latest possible time is used, so pump doesn't time out in practice,
  // though a cancel still ends the read.
  const auto until = deadline.value_or(Clock::time_point::max());
  for (;;) {
    switch (chunk(until, piece)) {
      case Step::Ready:
        body += piece;
        break;
      case Step::Ended:
        return body;
      default:
        // A partial body is dropped on failure, time-out and cancel alike.
        return std::nullopt;
    }
  }
}

}  // namespace tavix_core::ai::detail
