// Many GET requests at once, through libcurl's multi interface: for the
// pictures of one page, which come from a few hosts in numbers.
//
// Each transfer has the transport of http_client.h: redirects followed (at
// most 10), http and https only (for requests and redirects), the proxy named
// in the environment, TLS always verified (against SSL_CERT_FILE /
// SSL_CERT_DIR when set), compressed bodies unpacked, the body bounded as
// sent and as unpacked, a total time and a slowest speed.
//
// Threads: HttpGetMany may be called from any number of threads at once,
// between HttpGlobalInit and HttpGlobalCleanup (http_client.h). Every call's
// transfers run on one thread of this unit's, in one multi handle, started
// by the first call and ended by HttpGlobalCleanup: all calls share one
// cache of connections (so the pictures of every article reuse connections
// to their hosts), and at most SetManyAtOnceOverall's number of transfers
// run at once, whatever the number of calling threads. Calls share looked-up
// addresses and TLS sessions with every request. A call blocks its thread
// until every request has ended; its on_done runs on that thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/status.h"
#include "net/http_client.h"

namespace platform {

struct ManyRequest {
  std::string url;
  HeaderList headers;  // added in their order
};

struct ManyResponse;

struct ManyOptions {
  RequestLimits limits;     // for each try, the slowest speed too
  // Transfers of this call running at the same time, counting those ended
  // and not yet handed to on_done.
  int most_at_once = 6;
  int most_tries = 3;       // for each request
  // The pause before the second try, the third, ...; the last one stands for
  // any later try. None: tries follow at once.
  std::vector<std::chrono::milliseconds> pauses{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  // The whole call's budget: the bodies of all its requests together, and
  // its whole time. Once past either, no try starts any more and those under
  // way end; every request not done then fails with the budget's reason.
  // 0 or less: no bound.
  std::int64_t most_total_bytes = 0;
  long most_total_seconds = 0;
  // Told of each request once it has ended for good (ok or not), on the
  // calling thread, as soon as it has, with its body: the body is the
  // callback's only during the call (its room is freed after it), so that
  // only the transfers under way and those not yet handed over hold bodies. An
  // exception it throws ends the call's requests not yet done (as no request
  // made, not handed over) and then reaches the caller.
  std::function<void(std::size_t index, ManyResponse& response)> on_done;
};

struct ManyResponse {
  // Ok when a complete response with a status below 400 arrived. Else the
  // last try's failure, as HttpResponse tells it; a spent budget is kTooLarge
  // (bytes) or kSlow (time).
  work::Status result;
  long http_status = 0;      // of the last try's final response; 0 when none came
  std::string content_type;  // as the final response named it; "" when none
  std::string body;          // of the last try (kept only when ok)
  int tries = 0;
};

// At most `most` transfers of all calls together run at once (1 at least;
// settings::kPicturesAtOnce until set). For the run to call before its
// threads start calls.
void SetManyAtOnceOverall(int most);

// Fetches every request, at most `options.most_at_once` at a time, in the
// order given as far as slots allow. A try that broke off, took too long, or
// was answered 408, 429 or 5xx is made again after its pause, up to
// `options.most_tries` tries; a body past the size bound, an address that is
// no http(s) one, and every other status end the request at once. One
// response per request, in the same order (without the bodies on_done took).
std::vector<ManyResponse> HttpGetMany(std::span<const ManyRequest> requests, const ManyOptions& options);

}  // namespace platform
