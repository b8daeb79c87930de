#include "net/http_multi.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <thread>
#include <utility>

#include "base/mutex.h"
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

struct Call;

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
  Call* call = nullptr;  // the call it belongs to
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
  transfer.body.clear();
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

struct Waiting {
  Clock::time_point until;
  std::size_t index;
};

// One HttpGetMany call while it runs. Its transfers and queues are the
// loop thread's alone; `done`, `handed`, `cancelled`, `wake_on_take` and `finished` are
// shared with the calling thread under the loop's lock. Every vector is
// reserved for all its requests when the call is made, so that the loop
// never asks the heap for room on its behalf.
struct Call {
  const ManyOptions* options = nullptr;
  std::vector<Transfer> transfers;
  std::vector<std::size_t> fresh;  // requests not yet started, from fresh_at on
  std::size_t fresh_at = 0;
  std::vector<Waiting> waiting;  // tries waiting for their pause to end
  int running = 0;
  int queued = 0;  // ended for good, not yet taken by the caller (as last seen)
  std::int64_t taken_bytes = 0;  // bodies of the requests done
  Clock::time_point started = Clock::now();
  Call* next = nullptr;  // in the loop's list
  bool cancel_seen = false;  // `cancelled`, as last seen

  std::vector<std::size_t> done;  // requests ended for good, in that order
  std::size_t handed = 0;         // of done, those the caller took
  bool cancelled = false;         // the caller gives up: end what is left
  // The loop has a free slot and a request of this call's to start, held
  // back only by those not yet taken: the next take wakes it. A wake on
  // every take would cost the loop a turn for each request.
  bool wake_on_take = false;
  bool finished = false;          // the loop touches the call no more
  work::CondVar changed;

  bool Idle() const { return fresh_at == fresh.size() && waiting.empty() && running == 0; }
  bool Pending(std::size_t index) const {
    if (std::find(fresh.begin() + static_cast<std::ptrdiff_t>(fresh_at), fresh.end(), index) != fresh.end()) {
      return true;
    }
    return std::any_of(waiting.begin(), waiting.end(), [index](const Waiting& w) { return w.index == index; });
  }
};

int MostAtOnce(const Call& call) { return std::max(1, call.options->most_at_once); }

std::atomic<int> most_overall{settings::kPicturesAtOnce};

// The run's one multi handle and the thread that drives it: every call's
// transfers run there, so that they share one cache of connections (libcurl
// shares connections safely only among the handles of one multi handle, on
// one thread) and at most `most_overall` run at once, whatever the number of
// calling threads. The transfers of the calls take turns for free slots.
class Loop {
 public:
  // Made when the first call comes; null when no multi handle or thread
  // could be made.
  static Loop* Get() {
    const work::MutexLock hold(&made_lock_);
    if (made_ == nullptr) {
      CURLM* multi = curl_multi_init();
      if (multi == nullptr) return nullptr;
      // Enough idle connections kept for every slot to reach a few hosts.
      curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(4 * most_overall.load()));
      try {
        made_ = new Loop(multi);
      } catch (...) {  // no memory or no thread
        curl_multi_cleanup(multi);
        return nullptr;
      }
    }
    return made_;
  }

  // Ends the thread (once no call is left) and the handles.
  static void End() noexcept {
    Loop* loop;
    {
      const work::MutexLock hold(&made_lock_);
      loop = made_;
      made_ = nullptr;
    }
    if (loop == nullptr) return;
    {
      const work::MutexLock hold(&loop->lock_);
      loop->ending_ = true;
    }
    curl_multi_wakeup(loop->multi_);
    loop->thread_.join();
    for (CURL* curl : loop->idle_) curl_easy_cleanup(curl);
    curl_multi_cleanup(loop->multi_);
    delete loop;
  }

  // Runs `call` to its end, handing each request that ended to `on_done`
  // on this thread as it does.
  void Run(Call& call, std::vector<ManyResponse>& responses) {
    {
      const work::MutexLock hold(&lock_);
      call.next = arriving_;
      arriving_ = &call;
    }
    curl_multi_wakeup(multi_);
    const auto& on_done = call.options->on_done;
    std::exception_ptr failure;
    work::MutexLock hold(&lock_);
    for (;;) {
      while (call.handed == call.done.size() && !call.finished) call.changed.Wait(lock_);
      if (call.handed == call.done.size()) break;  // finished, everything handed over
      const std::size_t index = call.done[call.handed++];
      const bool wake = std::exchange(call.wake_on_take, false);
      hold.Unlock();
      if (wake) curl_multi_wakeup(multi_);  // a slot of the call's is free again
      if (on_done && !failure) {
        try {
          on_done(index, responses[index]);
        } catch (...) {
          failure = std::current_exception();
        }
        // Assigning an empty string keeps the room (libstdc++): every
        // finished picture stayed in memory that way. A swap frees it.
        std::string().swap(responses[index].body);
      }
      hold.Lock();
      if (failure && !call.cancelled) {
        call.cancelled = true;
        curl_multi_wakeup(multi_);
      }
    }
    hold.Unlock();
    if (failure) std::rethrow_exception(failure);
  }

 private:
  explicit Loop(CURLM* multi) : multi_(multi), thread_([this] { Drive(); }) {}

  void Drive() {
    for (;;) {
      bool ending;
      {
        const work::MutexLock hold(&lock_);
        while (arriving_ != nullptr) {
          Call* call = arriving_;
          arriving_ = call->next;
          call->next = calls_;
          calls_ = call;
        }
        for (Call* call = calls_; call != nullptr; call = call->next) {
          call->queued = static_cast<int>(call->done.size() - call->handed);
          call->cancel_seen = call->cancelled;
        }
        ending = ending_;
      }
      if (ending && calls_ == nullptr) return;
      for (Call* call = calls_; call != nullptr; call = call->next) {
        if (call->cancel_seen) {
          EndAll(*call, transport::NoRequestMade());
        } else if (const Status spent = BudgetSpent(*call); !spent.ok()) {
          EndAll(*call, spent);
        }
      }
      StartWhatMay();
      if (running_ > 0) {
        int still_running = 0;
        curl_multi_perform(multi_, &still_running);
        TakeFinished();
        // What finished makes room: start the next before waiting.
        StartWhatMay();
      }
      FinishIdleCalls();
      curl_multi_poll(multi_, nullptr, 0, PollMilliseconds(), nullptr);
    }
  }

  // Starts transfers while slots are free, one call's at a time in turn.
  void StartWhatMay() {
    const int most = std::max(1, most_overall.load());
    for (bool started = true; started && running_ < most;) {
      started = false;
      for (Call* call = calls_; call != nullptr && running_ < most; call = call->next) {
        if (call->running + call->queued >= MostAtOnce(*call) && call->queued > 0 && HasReady(*call)) {
          RecountQueued(*call);
        }
        std::size_t index = 0;
        if (call->running + call->queued < MostAtOnce(*call) && TakeReady(*call, &index)) {
          Start(*call, call->transfers[index]);
          started = true;
        }
      }
    }
  }

  // Whether TakeReady would give a request now.
  static bool HasReady(const Call& call) {
    if (call.fresh_at < call.fresh.size()) return true;
    const Clock::time_point now = Clock::now();
    return std::any_of(call.waiting.begin(), call.waiting.end(), [now](const Waiting& w) { return w.until <= now; });
  }

  // The call's requests not yet taken, as they are now; when they still
  // hold its slots, the caller's next take wakes the loop.
  void RecountQueued(Call& call) {
    const work::MutexLock hold(&lock_);
    call.queued = static_cast<int>(call.done.size() - call.handed);
    if (call.running + call.queued >= MostAtOnce(call)) call.wake_on_take = true;
  }

  // The call's next request to start: a try whose pause has ended first,
  // else a fresh one; none when neither is ready.
  static bool TakeReady(Call& call, std::size_t* index) {
    const Clock::time_point now = Clock::now();
    auto ready = call.waiting.end();
    for (auto it = call.waiting.begin(); it != call.waiting.end(); ++it) {
      if (it->until <= now && (ready == call.waiting.end() || it->until < ready->until)) ready = it;
    }
    if (ready != call.waiting.end()) {
      *index = ready->index;
      call.waiting.erase(ready);
      return true;
    }
    if (call.fresh_at == call.fresh.size()) return false;
    *index = call.fresh[call.fresh_at++];
    return true;
  }

  void Start(Call& call, Transfer& transfer) {
    CURL* curl = nullptr;
    if (!idle_.empty()) {
      curl = idle_.back();
      idle_.pop_back();
    } else {
      try {
        idle_.reserve(handles_made_ + 1);  // room to keep it once it is done
        curl = curl_easy_init();
        if (curl != nullptr) ++handles_made_;
      } catch (...) {
        curl = nullptr;
      }
    }
    ++transfer.response->tries;
    if (curl == nullptr || !SetUpTry(transfer, curl, *call.options) ||
        curl_multi_add_handle(multi_, curl) != CURLM_OK) {
      transfer.response->result = transport::NoRequestMade();
      curl_slist_free_all(transfer.header_lines);
      transfer.header_lines = nullptr;
      transfer.curl = nullptr;
      if (curl != nullptr) {
        curl_easy_reset(curl);
        idle_.push_back(curl);
      }
      Done(call, static_cast<std::size_t>(&transfer - call.transfers.data()));
      return;
    }
    ++call.running;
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
      Call& call = *transfer->call;
      curl_multi_remove_handle(multi_, curl);
      --call.running;
      --running_;
      const bool again = EndTry(*transfer, result, *call.options);
      curl_easy_reset(curl);
      idle_.push_back(curl);
      std::string().swap(transfer->body);
      const std::size_t index = static_cast<std::size_t>(transfer - call.transfers.data());
      if (again) {
        call.waiting.push_back({Clock::now() + PauseBefore(transfer->response->tries + 1, *call.options), index});
      } else {
        call.taken_bytes += static_cast<std::int64_t>(transfer->response->body.size());
        Done(call, index);
      }
    }
  }

  // Hands the request over to its caller.
  void Done(Call& call, std::size_t index) {
    ++call.queued;
    const work::MutexLock hold(&lock_);
    call.done.push_back(index);  // within its reserved room: cannot throw
    call.changed.Signal();
  }

  // Why the call's budget is spent, or ok while it lasts.
  static Status BudgetSpent(const Call& call) {
    const ManyOptions& options = *call.options;
    if (options.most_total_bytes > 0 && call.taken_bytes >= options.most_total_bytes) {
      return {Status::Kind::kTooLarge,
              "本篇文章的图片已达总量上限（" + std::to_string(options.most_total_bytes / (1024 * 1024)) + "MB），未下载"};
    }
    const long most = options.most_total_seconds;
    if (most > 0 && Clock::now() - call.started >= std::chrono::seconds(most)) {
      const std::string duration = most % 60 == 0 ? std::to_string(most / 60) + "分钟" : std::to_string(most) + "秒";
      return {Status::Kind::kSlow, "本篇文章的图片下载时间已达上限（" + duration + "），未下载"};
    }
    return {};
  }

  // Ends every request of the call not done, with `result`.
  void EndAll(Call& call, const Status& result) {
    if (call.Idle()) return;
    for (std::size_t index = 0; index < call.transfers.size(); ++index) {
      Transfer& transfer = call.transfers[index];
      if (transfer.curl != nullptr) {
        curl_multi_remove_handle(multi_, transfer.curl);
        curl_easy_reset(transfer.curl);
        idle_.push_back(transfer.curl);
        transfer.curl = nullptr;
        curl_slist_free_all(transfer.header_lines);
        transfer.header_lines = nullptr;
        std::string().swap(transfer.body);
        --call.running;
        --running_;
      } else if (!call.Pending(index)) {
        continue;
      }
      transfer.response->result = result;
      Done(call, index);
    }
    call.fresh_at = call.fresh.size();
    call.waiting.clear();
  }

  // Lets go of the calls with nothing left to run: their callers take what
  // is left to hand over, and the loop touches them no more.
  void FinishIdleCalls() {
    const work::MutexLock hold(&lock_);
    for (Call** at = &calls_; *at != nullptr;) {
      Call* call = *at;
      if (!call->Idle()) {
        at = &call->next;
        continue;
      }
      *at = call->next;
      call->finished = true;
      call->changed.Signal();
    }
  }

  // The longest single wait for sockets: pauses of waiting tries and the
  // calls' time budgets end on time; a call's arrival wakes the loop.
  int PollMilliseconds() const {
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kLongestPoll);
    const Clock::time_point now = Clock::now();
    for (const Call* call = calls_; call != nullptr; call = call->next) {
      for (const Waiting& waiting : call->waiting) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(waiting.until - now);
        wait = std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(0), wait);
      }
    }
    return static_cast<int>(wait.count());
  }

  static inline work::Mutex made_lock_;
  static inline Loop* made_ GUARDED_BY(made_lock_) = nullptr;

  CURLM* const multi_;
  // The loop thread's alone:
  Call* calls_ = nullptr;
  std::vector<CURL*> idle_;
  std::size_t handles_made_ = 0;
  int running_ = 0;

  work::Mutex lock_;
  Call* arriving_ GUARDED_BY(lock_) = nullptr;
  bool ending_ GUARDED_BY(lock_) = false;
  std::thread thread_;  // last: it starts once everything else is made
};

}  // namespace

namespace transport {
void EndManyLoop() noexcept { Loop::End(); }
}  // namespace transport

void SetManyAtOnceOverall(int most) { most_overall.store(std::max(1, most)); }

std::vector<ManyResponse> HttpGetMany(std::span<const ManyRequest> requests, const ManyOptions& options) {
  std::vector<ManyResponse> responses(requests.size());
  if (requests.empty()) return responses;
  Call call;
  call.options = &options;
  call.transfers.resize(requests.size());
  call.fresh.reserve(requests.size());
  call.waiting.reserve(requests.size());
  call.done.reserve(requests.size());  // each request ends for good once
  for (std::size_t i = 0; i < requests.size(); ++i) {
    call.transfers[i].request = &requests[i];
    call.transfers[i].response = &responses[i];
    call.transfers[i].most_bytes = options.limits.most_bytes;
    call.transfers[i].call = &call;
    call.fresh.push_back(i);
  }
  Loop* loop = Loop::Get();
  if (loop == nullptr) {
    for (std::size_t i = 0; i < requests.size(); ++i) {
      responses[i].result = transport::NoRequestMade();
      if (options.on_done) options.on_done(i, responses[i]);
    }
    return responses;
  }
  loop->Run(call, responses);
  return responses;
}

}  // namespace platform
