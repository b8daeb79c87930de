#include "net/http_multi.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <new>
#include <thread>
#include <utility>

#include "net/curl_transport.h"
#include "net/transfer_result.h"

namespace platform {

using transport::Exceeds;
using transport::Stop;
using work::Status;

namespace {

using Clock = std::chrono::steady_clock;

// The longest single wait for sockets: pauses of waiting tries end on time.
constexpr std::chrono::milliseconds kLongestPoll(1000);

#ifdef CURL_WRITEFUNC_ERROR
constexpr size_t kWriteFailed = CURL_WRITEFUNC_ERROR;
#else
constexpr size_t kWriteFailed = 0;
#endif

// One request and its try in progress.
struct Transfer {
  const ManyRequest* request = nullptr;
  ManyResponse* response = nullptr;
  std::int64_t most_bytes = 0;
  CURL* curl = nullptr;  // while a try runs
  curl_slist* header_lines = nullptr;
  std::string body;
  std::int64_t unpacked = 0;
  Stop stop = Stop::kNone;
  Clock::time_point started;
  char error_text[CURL_ERROR_SIZE] = {};
};

// The room a body of `bytes` gets: whole MB from 1 MB up, whole 64 KB below.
std::size_t RoomFor(std::size_t bytes) {
  const std::size_t step = bytes >= (std::size_t{1} << 20) ? std::size_t{1} << 20 : std::size_t{64} << 10;
  return (bytes + step - 1) / step * step;
}

size_t CollectBody(char* data, size_t size, size_t count, void* target) noexcept {
  auto& transfer = *static_cast<Transfer*>(target);
  const size_t length = size * count;
  transfer.unpacked += static_cast<std::int64_t>(length);
  if (Exceeds(transfer.unpacked, transfer.most_bytes)) {
    transfer.stop = Stop::kTooLarge;
    return kWriteFailed;
  }
  try {
    // Reserved once at the announced length, rounded up to a whole room:
    // the body is not copied as it grows, and the room of a finished body
    // (Recycle) serves the next one of about its size.
    if (transfer.body.empty()) {
      curl_off_t announced = -1;
      if (curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
          announced > 0 && !Exceeds(announced, transfer.most_bytes)) {
        transfer.body.reserve(RoomFor(static_cast<std::size_t>(announced)));
      }
    }
    transfer.body.append(data, length);
  } catch (...) {
    transfer.stop = Stop::kNoMemory;
    return kWriteFailed;
  }
  return length;
}

// The announced length and the bytes as they come over the wire, before
// unpacking: a compressed body is stopped on what was sent too.
int WatchProgress(void* target, curl_off_t download_total, curl_off_t download_now, curl_off_t,
                  curl_off_t) noexcept {
  auto& transfer = *static_cast<Transfer*>(target);
  if (Exceeds(download_total, transfer.most_bytes) || Exceeds(download_now, transfer.most_bytes)) {
    transfer.stop = Stop::kTooLarge;
    return 1;
  }
  return 0;
}

// Readies `curl` for the transfer's next try; false when its header lines
// cannot be made.
bool SetUpTry(Transfer& transfer, CURL* curl, const ManyOptions& options) {
  for (const auto& [name, value] : transfer.request->headers) {
    curl_slist* longer = curl_slist_append(transfer.header_lines, (name + ": " + value).c_str());
    if (longer == nullptr) return false;
    transfer.header_lines = longer;
  }
  transfer.curl = curl;
  transfer.body.clear();
  transfer.unpacked = 0;
  transfer.stop = Stop::kNone;
  transfer.error_text[0] = '\0';
  transfer.started = Clock::now();
  curl_easy_setopt(curl, CURLOPT_URL, transfer.request->url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.header_lines);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer.error_text);
  curl_easy_setopt(curl, CURLOPT_PRIVATE, &transfer);
  transport::SetReceivers(curl, CollectBody, WatchProgress, &transfer);
  transport::SetTransport(curl, options.limits.most_seconds, options.limits.slowest_bytes,
                          options.limits.slowest_seconds);
  transport::UseProxyFor(curl, transfer.request->url);
  return true;
}

// Whether another try may bring what this one did not.
bool WorthAnotherTry(const Transfer& transfer, CURLcode result, long status) {
  if (result == CURLE_OK) return status == 408 || status == 429 || status >= 500;
  if (transfer.stop != Stop::kNone) return false;
  switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_OUT_OF_MEMORY: return false;
    default: return true;
  }
}

// Records how the try ended in the transfer's response; true when it is
// to be made again.
bool EndTry(Transfer& transfer, CURLcode result, const ManyOptions& options) {
  ManyResponse& response = *transfer.response;
  CURL* curl = transfer.curl;
  response.http_status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.http_status);
  const char* content_type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type);
  response.content_type = content_type != nullptr ? content_type : "";
  response.result = transport::TransferResult(transfer.stop, result, transfer.error_text, response.http_status,
                                              options.limits, Clock::now() - transfer.started, transfer.request->url);
  if (response.result.ok()) response.body = std::move(transfer.body);
  transfer.body.clear();  // its room is the batch's to give to the next try
  curl_slist_free_all(transfer.header_lines);
  transfer.header_lines = nullptr;
  transfer.curl = nullptr;
  return !response.result.ok() && response.tries < options.most_tries &&
         WorthAnotherTry(transfer, result, response.http_status);
}

std::chrono::milliseconds PauseBefore(int try_number, const ManyOptions& options) {
  if (options.pauses.empty() || try_number < 2) return std::chrono::milliseconds(0);
  const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(try_number - 2), options.pauses.size() - 1);
  return options.pauses[at];
}

// The run of one HttpGetMany call: requests not yet started, tries waiting
// for their pause to end, and the transfers under way.
class Batch {
 public:
  Batch(std::span<const ManyRequest> requests, std::vector<ManyResponse>& responses, const ManyOptions& options,
        transport::MultiSession& session)
      : options_(options), transfers_(requests.size()), multi_(session.multi), idle_(session.idle) {
    for (std::size_t i = 0; i < requests.size(); ++i) {
      transfers_[i].request = &requests[i];
      transfers_[i].response = &responses[i];
      transfers_[i].most_bytes = options.limits.most_bytes;
      fresh_.push_back(i);
    }
  }
  // Transfers still under way (only when the run ended early) are ended;
  // the session keeps the handles that ran, and the multi handle its
  // connections.
  ~Batch() {
    for (Transfer& transfer : transfers_) {
      if (transfer.curl != nullptr) {
        curl_multi_remove_handle(multi_, transfer.curl);
        curl_easy_cleanup(transfer.curl);
      }
      curl_slist_free_all(transfer.header_lines);
    }
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  void Run() {
    if (multi_ == nullptr) return FailAllLeft(transport::NoRequestMade());
    while (!fresh_.empty() || !waiting_.empty() || running_ > 0) {
      if (const Status spent = BudgetSpent(); !spent.ok()) return EndAll(spent);
      StartWhatMay();
      if (running_ == 0) {
        if (!waiting_.empty()) std::this_thread::sleep_until(NextWaitingEnd());
        continue;
      }
      int still_running = 0;
      curl_multi_perform(multi_, &still_running);
      TakeFinished();
      // What finished makes room: start the next before waiting, and wait
      // only on transfers that still run.
      StartWhatMay();
      if (running_ > 0) curl_multi_poll(multi_, nullptr, 0, PollMilliseconds(), nullptr);
    }
  }

 private:
  struct Waiting {
    Clock::time_point until;
    std::size_t index;
  };

  Clock::time_point NextWaitingEnd() const {
    Clock::time_point next = Clock::time_point::max();
    for (const Waiting& waiting : waiting_) next = std::min(next, waiting.until);
    return next;
  }

  int PollMilliseconds() const {
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kLongestPoll);
    if (!waiting_.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(NextWaitingEnd() - Clock::now());
      wait = std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(0), wait);
    }
    return static_cast<int>(wait.count());
  }

  // The next request to start: a try whose pause has ended first, else a
  // fresh one; none when neither is ready.
  bool TakeReady(std::size_t* index) {
    const Clock::time_point now = Clock::now();
    auto ready = waiting_.end();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
      if (it->until <= now && (ready == waiting_.end() || it->until < ready->until)) ready = it;
    }
    if (ready != waiting_.end()) {
      *index = ready->index;
      waiting_.erase(ready);
      return true;
    }
    if (fresh_.empty()) return false;
    *index = fresh_.front();
    fresh_.pop_front();
    return true;
  }

  void StartWhatMay() {
    const int most = std::max(1, options_.most_at_once);
    std::size_t index = 0;
    while (running_ < most && TakeReady(&index)) Start(transfers_[index]);
  }

  void Start(Transfer& transfer) {
    if (transfer.body.capacity() == 0 && !spare_.empty()) {
      const auto roomiest = std::max_element(spare_.begin(), spare_.end(), [](const std::string& a, const std::string& b) {
        return a.capacity() < b.capacity();
      });
      transfer.body = std::move(*roomiest);
      spare_.erase(roomiest);
    }
    CURL* curl = nullptr;
    if (!idle_.empty()) {
      curl = idle_.back();
      idle_.pop_back();
    } else {
      curl = curl_easy_init();
    }
    ++transfer.response->tries;
    if (curl == nullptr || !SetUpTry(transfer, curl, options_) ||
        curl_multi_add_handle(multi_, curl) != CURLM_OK) {
      transfer.response->result = transport::NoRequestMade();
      curl_slist_free_all(transfer.header_lines);
      transfer.header_lines = nullptr;
      transfer.curl = nullptr;
      if (curl != nullptr) curl_easy_cleanup(curl);
      Done(static_cast<std::size_t>(&transfer - transfers_.data()));
      return;
    }
    ++running_;
  }

  void TakeFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* curl = message->easy_handle;
      const CURLcode result = message->data.result;
      Transfer* transfer = nullptr;
      curl_easy_getinfo(curl, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
      curl_multi_remove_handle(multi_, curl);
      --running_;
      const bool again = EndTry(*transfer, result, options_);
      curl_easy_reset(curl);
      idle_.push_back(curl);
      const std::size_t index = static_cast<std::size_t>(transfer - transfers_.data());
      Recycle(transfer->body);
      if (again) {
        waiting_.push_back({Clock::now() + PauseBefore(transfer->response->tries + 1, options_), index});
      } else {
        taken_bytes_ += static_cast<std::int64_t>(transfer->response->body.size());
        Done(index);
        if (options_.on_done) Recycle(transfer->response->body);
      }
    }
  }

  void FailAllLeft(const Status& result) {
    for (std::size_t index : fresh_) {
      transfers_[index].response->result = result;
      Done(index);
    }
    fresh_.clear();
  }

  // Keeps the room of a body that is done with for the next transfer (a few
  // at most), so that a batch of large pictures reuses the same rooms
  // instead of asking the heap for fresh ones; any other room is freed.
  void Recycle(std::string& body) {
    if (body.capacity() > 0 && spare_.size() < static_cast<std::size_t>(std::max(1, options_.most_at_once))) {
      body.clear();
      spare_.push_back(std::move(body));
    }
    // Assigning an empty string keeps the room (libstdc++): every finished
    // picture stayed in memory that way, 270 MB for 32 of 8 MB. A swap frees it.
    std::string().swap(body);
  }

  void Done(std::size_t index) {
    if (options_.on_done) options_.on_done(index, *transfers_[index].response);
  }

  // Why the call's budget is spent, or ok while it lasts.
  Status BudgetSpent() const {
    if (options_.most_total_bytes > 0 && taken_bytes_ >= options_.most_total_bytes) {
      return {Status::Kind::kTooLarge,
              "本篇文章的图片已达总量上限（" + std::to_string(options_.most_total_bytes / (1024 * 1024)) + "MB），未下载"};
    }
    const long most = options_.most_total_seconds;
    if (most > 0 && Clock::now() - started_ >= std::chrono::seconds(most)) {
      const std::string duration = most % 60 == 0 ? std::to_string(most / 60) + "分钟" : std::to_string(most) + "秒";
      return {Status::Kind::kSlow, "本篇文章的图片下载时间已达上限（" + duration + "），未下载"};
    }
    return {};
  }

  // Ends every request not done, with `result`.
  void EndAll(const Status& result) {
    for (std::size_t index = 0; index < transfers_.size(); ++index) {
      Transfer& transfer = transfers_[index];
      if (transfer.curl != nullptr) {
        curl_multi_remove_handle(multi_, transfer.curl);
        curl_easy_reset(transfer.curl);
        idle_.push_back(transfer.curl);
        transfer.curl = nullptr;
        curl_slist_free_all(transfer.header_lines);
        transfer.header_lines = nullptr;
        std::string().swap(transfer.body);
        --running_;
      } else if (!pending(index)) {
        continue;
      }
      transfer.response->result = result;
      Done(index);
    }
    fresh_.clear();
    waiting_.clear();
  }

  bool pending(std::size_t index) const {
    if (std::find(fresh_.begin(), fresh_.end(), index) != fresh_.end()) return true;
    return std::any_of(waiting_.begin(), waiting_.end(), [index](const Waiting& w) { return w.index == index; });
  }

  const ManyOptions& options_;
  std::vector<Transfer> transfers_;
  std::deque<std::size_t> fresh_;
  std::vector<Waiting> waiting_;
  CURLM* multi_;
  std::vector<CURL*>& idle_;
  int running_ = 0;
  Clock::time_point started_ = Clock::now();
  std::vector<std::string> spare_;  // rooms of finished bodies, for the next transfers
  std::int64_t taken_bytes_ = 0;  // bodies of the requests done
};

}  // namespace

std::vector<ManyResponse> HttpGetMany(std::span<const ManyRequest> requests, const ManyOptions& options) {
  std::vector<ManyResponse> responses(requests.size());
  if (requests.empty()) return responses;
  transport::MultiSession session = transport::TakeMultiSession();
  {
    Batch batch(requests, responses, options, session);
    batch.Run();
  }
  transport::GiveBackMultiSession(std::move(session));
  return responses;
}

}  // namespace platform
