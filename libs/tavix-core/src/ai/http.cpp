#include "http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "tavix/runtime/runtime.hpp"

namespace tavix_core::ai::detail {

Status http_client() {
  static const Status client = [] {
    init_tls();
    const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK)
      return Status(Error::message(fmt::format("Couldn't start the HTTPS client: {}", curl_easy_strerror(rc))));
    return Status();
  }();
  return client;
}

struct HttpCall::Impl {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  std::string body;
  std::string pending;  // body bytes not yet handed on
  bool headers_done = false;
  bool ended = false;
  CURLcode result = CURLE_OK;
  char error[CURL_ERROR_SIZE] = {};

  static size_t on_body(char* data, size_t size, size_t n, void* self) {
    static_cast<Impl*>(self)->pending.append(data, size * n);
    return size * n;
  }
  static size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* self = static_cast<Impl*>(user);
    const std::string_view line(data, size * n);
    if (line == "\r\n" || line == "\n") {
      long code = 0;
      curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &code);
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
  i.multi = curl_multi_init();
  i.easy = curl_easy_init();
  if (!i.multi || !i.easy) {
    i.ended = true;
    i.result = CURLE_OUT_OF_MEMORY;
    return;
  }
  for (const auto& [name, value] : headers)
    i.header_list = curl_slist_append(i.header_list, std::string(name).append(": ").append(value).c_str());
  i.header_list = curl_slist_append(i.header_list, "Expect:");
  curl_easy_setopt(i.easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(i.easy, CURLOPT_HTTPHEADER, i.header_list);
  curl_easy_setopt(i.easy, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
  curl_easy_setopt(i.easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(i.easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(i.easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(limits.connect).count()));
  curl_easy_setopt(i.easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(i.easy, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string ca = system_ca_file();
  curl_easy_setopt(i.easy, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(i.easy, CURLOPT_ERRORBUFFER, i.error);
  curl_easy_setopt(i.easy, CURLOPT_WRITEFUNCTION, &Impl::on_body);
  curl_easy_setopt(i.easy, CURLOPT_WRITEDATA, &i);
  curl_easy_setopt(i.easy, CURLOPT_HEADERFUNCTION, &Impl::on_header);
  curl_easy_setopt(i.easy, CURLOPT_HEADERDATA, &i);
  if (!i.body.empty()) {
    curl_easy_setopt(i.easy, CURLOPT_POST, 1L);
    curl_easy_setopt(i.easy, CURLOPT_POSTFIELDS, i.body.data());
    curl_easy_setopt(i.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(i.body.size()));
  }
  curl_multi_add_handle(i.multi, i.easy);
}

HttpCall::~HttpCall() {
  Impl& i = *impl_;
  if (i.multi && i.easy) curl_multi_remove_handle(i.multi, i.easy);
  if (i.easy) curl_easy_cleanup(i.easy);
  if (i.multi) curl_multi_cleanup(i.multi);
  curl_slist_free_all(i.header_list);
}

HttpCall::Step HttpCall::pump(Clock::time_point deadline, bool want_headers, std::string* out) {
  Impl& i = *impl_;
  for (;;) {
    if (want_headers ? i.headers_done : !i.pending.empty()) {
      if (want_headers) {
        curl_easy_getinfo(i.easy, CURLINFO_RESPONSE_CODE, &status_);
      } else {
        *out = std::move(i.pending);
        i.pending.clear();
      }
      return Step::Ready;
    }
    if (i.ended) {
      if (i.result != CURLE_OK) {
        failure_ = {static_cast<int>(i.result), i.error[0] ? std::string(i.error) : curl_easy_strerror(i.result)};
        return Step::Failed;
      }
      if (want_headers) {  // a response without a header block ends here
        curl_easy_getinfo(i.easy, CURLINFO_RESPONSE_CODE, &status_);
        i.headers_done = true;
        return Step::Ready;
      }
      return Step::Ended;
    }
    if (cancelled_ && cancelled_->load(std::memory_order_acquire)) return Step::Cancelled;
    // The transfer is read before the deadline is judged: a poll that
    // returns late (a loaded machine) must not hide what arrived in time.
    const auto now = Clock::now();
    int running = 0;
    curl_multi_perform(i.multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(i.multi, &left))
      if (msg->msg == CURLMSG_DONE) {
        i.ended = true;
        i.result = msg->data.result;
      }
    if (i.ended || (want_headers ? i.headers_done : !i.pending.empty())) continue;
    if (now >= deadline) return Step::TimedOut;
    const auto slice = std::min<Clock::duration>(poll_, deadline - now);
    curl_multi_poll(
        i.multi, nullptr, 0,
        static_cast<int>(std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(slice).count())),
        nullptr);
  }
}

HttpCall::Step HttpCall::headers(Clock::time_point deadline) { return pump(deadline, true, nullptr); }

HttpCall::Step HttpCall::chunk(Clock::time_point deadline, std::string& out) {
  out.clear();
  return pump(deadline, false, &out);
}

std::optional<std::string> HttpCall::rest(std::optional<Clock::time_point> deadline) {
  std::string body, piece;
  const auto until = deadline.value_or(Clock::time_point::max());
  for (;;) {
    switch (chunk(until, piece)) {
      case Step::Ready:
        body += piece;
        break;
      case Step::Ended:
        return body;
      default:
        return std::nullopt;
    }
  }
}

}  // namespace tavix_core::ai::detail
