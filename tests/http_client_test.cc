// The client's limits against a small HTTP server of the test's own on
// 127.0.0.1, in this process. Every wait of the server has a deadline.
#include "net/http_client.h"
#include "net/http_multi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace work {
// Failures read as their kind and reason.
void PrintTo(const Status& status, std::ostream* out) {
  *out << "{kind " << static_cast<int>(status.kind) << ", \"" << status.reason << "\"}";
}
}  // namespace work

namespace platform {
namespace {

using namespace std::chrono_literals;
using work::Status;
using Kind = work::Status::Kind;
const Status kPastOneMegabyte{Kind::kTooLarge, "内容超过大小上限（1MB）"};
using Clock = std::chrono::steady_clock;

#ifdef _WIN32
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
constexpr int kSendFlags = 0;
#else
using Socket = int;
const Socket kNoSocket = -1;
void CloseSocket(Socket s) { close(s); }
constexpr int kSendFlags = MSG_NOSIGNAL;  // a gone client is an error, not a signal
#endif

// Bounds every blocking send and receive on `s`.
void SetDeadlines(Socket s, std::chrono::milliseconds most) {
#ifdef _WIN32
  const DWORD value = static_cast<DWORD>(most.count());
#else
  timeval value{};
  value.tv_sec = static_cast<decltype(value.tv_sec)>(most.count() / 1000);
  value.tv_usec = static_cast<decltype(value.tv_usec)>(most.count() % 1000 * 1000);
#endif
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value), sizeof value);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&value), sizeof value);
}

// One accepted connection, as the test's responder sees it.
class Peer {
 public:
  Peer(Socket s, const std::atomic<bool>& stopping) : socket_(s), stopping_(stopping) {}

  // False once the client is gone (or the server is stopping).
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      if (stopping_) return false;
      const auto sent = send(socket_, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 16)),
                             kSendFlags);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Waits `pause` in small steps; false when the server is stopping.
  bool Wait(std::chrono::milliseconds pause) {
    for (const auto until = Clock::now() + pause; Clock::now() < until;) {
      if (stopping_) return false;
      std::this_thread::sleep_for(10ms);
    }
    return !stopping_;
  }

 private:
  Socket socket_;
  const std::atomic<bool>& stopping_;
};

using Responder = std::function<void(Peer&)>;

// Serves each connection to 127.0.0.1:port() with `respond`, one at a time,
// after reading the request head.
class LoopbackServer {
 public:
  explicit LoopbackServer(Responder respond) : respond_(std::move(respond)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ == kNoSocket || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no loopback socket";
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }

  ~LoopbackServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ != kNoSocket) CloseSocket(listener_);
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  // Whether a connection waits, looking for at most 100 ms.
  bool Pending() {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener_, &ready);
    timeval wait{0, 100 * 1000};
    return select(static_cast<int>(listener_ + 1), &ready, nullptr, nullptr, &wait) > 0;
  }

  void Serve() {
    // The server gives up by itself well after any test would have ended.
    for (const auto until = Clock::now() + 60s; !stopping_ && Clock::now() < until;) {
      if (!Pending()) continue;
      const Socket client = accept(listener_, nullptr, nullptr);
      if (client == kNoSocket) continue;
      SetDeadlines(client, 5s);
      if (ReadHead(client)) {
        Peer peer(client, stopping_);
        respond_(peer);
      }
      CloseSocket(client);
    }
  }

  static bool ReadHead(Socket client) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      const auto got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  Responder respond_;
  Socket listener_ = kNoSocket;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

std::string Head(std::string_view fields) {
  return "HTTP/1.1 200 OK\r\nConnection: close\r\n" + std::string(fields) + "\r\n";
}

// `size` bytes of 'a' in pieces, with or without announcing the length.
Responder Plain(std::size_t size, bool announce) {
  return [=](Peer& peer) {
    if (!peer.Send(Head(announce ? "Content-Length: " + std::to_string(size) + "\r\n" : ""))) return;
    const std::string piece(16384, 'a');
    for (std::size_t left = size; left > 0;) {
      const std::size_t n = std::min(left, piece.size());
      if (!peer.Send(std::string_view(piece).substr(0, n))) return;
      left -= n;
    }
  };
}

// A body that never ends, until the client goes (or 30 s have passed).
Responder Endless() {
  return [](Peer& peer) {
    if (!peer.Send(Head(""))) return;
    const std::string piece(16384, 'e');
    for (const auto until = Clock::now() + 30s; Clock::now() < until;) {
      if (!peer.Send(piece)) return;
    }
  };
}

// --- A gzip stream of zeros, written by hand: one fixed-Huffman block of a
// zero literal and then matches of 258 bytes at distance 1 (13 bits each).

struct BitWriter {
  std::string bytes;
  int used = 8;  // bits used in the last byte

  void Bits(std::uint32_t value, int count) {  // least significant bit first
    for (int i = 0; i < count; ++i) {
      if (used == 8) bytes.push_back('\0'), used = 0;
      bytes.back() = static_cast<char>(bytes.back() | (((value >> i) & 1u) << used++));
    }
  }
  void Code(std::uint32_t code, int count) {  // Huffman codes: most significant bit first
    for (int i = count - 1; i >= 0; --i) Bits((code >> i) & 1u, 1);
  }
};

std::uint32_t Crc32OfZeros(std::size_t length) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t n = 0; n < length; ++n) {
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void Append32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Returns the stream and sets `*inflated` to the length it unpacks to.
std::string GzipOfZeros(std::size_t matches, std::size_t* inflated) {
  BitWriter deflate;
  deflate.Bits(1, 1);         // the last block
  deflate.Bits(1, 2);         // fixed Huffman codes
  deflate.Code(0x30, 8);      // literal 0
  for (std::size_t i = 0; i < matches; ++i) {
    deflate.Code(0xC5, 8);    // length 258 (symbol 285)
    deflate.Code(0, 5);       // distance 1
  }
  deflate.Code(0, 7);         // end of block
  *inflated = 1 + 258 * matches;
  std::string gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  gzip += deflate.bytes;
  Append32(gzip, Crc32OfZeros(*inflated));
  Append32(gzip, static_cast<std::uint32_t>(*inflated));
  return gzip;
}

// A gzip stream of `length` zeros in stored (not compressed) blocks: it
// comes over the wire a little longer than it unpacks.
std::string StoredGzipOfZeros(std::size_t length) {
  std::string gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  for (std::size_t left = length; left > 0;) {
    const std::size_t n = std::min<std::size_t>(left, 65535);
    left -= n;
    gzip.push_back(left == 0 ? '\x01' : '\x00');  // the last block?, stored
    Append32(gzip, static_cast<std::uint32_t>(n | (~n & 0xFFFF) << 16));  // LEN, NLEN
    gzip.append(n, '\0');
  }
  Append32(gzip, Crc32OfZeros(length));
  Append32(gzip, static_cast<std::uint32_t>(length));
  return gzip;
}

Responder Gzipped(std::string body, bool announce = true) {
  return [body = std::move(body), announce](Peer& peer) {
    const std::string length = announce ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "";
    peer.Send(Head("Content-Encoding: gzip\r\n" + length) + body);
  };
}

class HttpClientTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The test's server is local: never through a proxy of the environment.
#ifdef _WIN32
    _putenv_s("NO_PROXY", "127.0.0.1");
    _putenv_s("no_proxy", "127.0.0.1");
#else
    setenv("NO_PROXY", "127.0.0.1", 1);
    setenv("no_proxy", "127.0.0.1", 1);
#endif
    HttpGlobalInit();
  }
  static void TearDownTestSuite() { HttpGlobalCleanup(); }
};

constexpr std::int64_t kMegabyte = 1024 * 1024;
const RequestLimits kOneMegabyte{kMegabyte, 60};

TEST_F(HttpClientTest, BodiesUpToTheLimitArriveAndLongerOnesFail) {
  struct Case {
    std::size_t size;
    bool announce;
    bool ok;
  };
  const Case cases[] = {
      {kMegabyte, true, true},
      {kMegabyte, false, true},
      {kMegabyte + 1, true, false},
      {kMegabyte + 1, false, false},
      {3 * kMegabyte, true, false},
  };
  for (const Case& c : cases) {
    LoopbackServer server(Plain(c.size, c.announce));
    const HttpResponse response = HttpGet(server.Url(), {}, nullptr, kOneMegabyte);
    EXPECT_EQ(response.result, c.ok ? Status() : kPastOneMegabyte) << c.size << " " << c.announce;
    EXPECT_LE(response.body.size(), static_cast<std::size_t>(kMegabyte)) << c.size;
    if (c.ok) EXPECT_EQ(response.body, std::string(c.size, 'a'));
  }
}

TEST_F(HttpClientTest, AnEndlessBodyFailsAtTheLimit) {
  LoopbackServer server(Endless());
  const HttpResponse response = HttpGet(server.Url(), {}, nullptr, kOneMegabyte);
  EXPECT_EQ(response.result, kPastOneMegabyte);
  EXPECT_LE(response.body.size(), static_cast<std::size_t>(kMegabyte));
}

TEST_F(HttpClientTest, AGzipBodyIsLimitedAsItUnpacks) {
  std::size_t inflated = 0;
  const std::string gzip = GzipOfZeros(20000, &inflated);  // about 32 KB unpacking to about 5 MB
  ASSERT_LT(gzip.size(), 64u * 1024);
  ASSERT_GT(inflated, static_cast<std::size_t>(4 * kMegabyte));
  {
    LoopbackServer server(Gzipped(gzip));
    const HttpResponse whole = HttpGet(server.Url(), {}, nullptr, RequestLimits{8 * kMegabyte, 60});
    ASSERT_EQ(whole.result, Status());
    EXPECT_EQ(whole.body, std::string(inflated, '\0'));
  }
  LoopbackServer server(Gzipped(gzip));
  const HttpResponse cut = HttpGet(server.Url(), {}, nullptr, kOneMegabyte);
  EXPECT_EQ(cut.result, kPastOneMegabyte);
  EXPECT_LE(cut.body.size(), static_cast<std::size_t>(kMegabyte));
}

TEST_F(HttpClientTest, AGzipBodyIsLimitedAsSent) {
  // Unpacks to exactly the limit, but more than the limit came over the wire.
  const std::string gzip = StoredGzipOfZeros(kMegabyte);
  ASSERT_GT(gzip.size(), static_cast<std::size_t>(kMegabyte));
  {
    LoopbackServer server(Gzipped(gzip, false));
    const HttpResponse whole = HttpGet(server.Url(), {}, nullptr, RequestLimits{2 * kMegabyte, 60});
    ASSERT_EQ(whole.result, Status());
    EXPECT_EQ(whole.body, std::string(kMegabyte, '\0'));
  }
  LoopbackServer server(Gzipped(gzip, false));
  const HttpResponse cut = HttpGet(server.Url(), {}, nullptr, kOneMegabyte);
  EXPECT_EQ(cut.result, kPastOneMegabyte);
}

TEST_F(HttpClientTest, ADripFeedEndsAtTheTotalTime) {
  // Two bytes a second: never a stall, never done.
  LoopbackServer server([](Peer& peer) {
    if (!peer.Send(Head("Content-Length: 1000\r\n"))) return;
    for (const auto until = Clock::now() + 30s; Clock::now() < until;) {
      if (!peer.Send("x") || !peer.Wait(500ms)) return;
    }
  });
  const HttpResponse response = HttpGet(server.Url(), {}, nullptr, RequestLimits{kMegabyte, 2});
  EXPECT_EQ(response.result, Status(Kind::kSlow, "下载时间过长，已放弃（超过2秒）"));
  EXPECT_LT(response.body.size(), 1000u);
}

// One rule for every transfer: fewer than the slowest bytes within the
// window ends it, with its own reason, long before its whole-time bound; a
// body that keeps moving is not touched by it. Pages, lists (HttpGet) and
// pictures (HttpGetMany) alike. The window is 2 s here (2 minutes in use).
TEST_F(HttpClientTest, ASlowTransferEndsWithItsOwnReason) {
  RequestLimits limits{kMegabyte, 120};
  limits.slowest_bytes = 1024;
  limits.slowest_seconds = 2;
  const Responder drip = [](Peer& peer) {  // two bytes a second, as long as 60 s
    if (!peer.Send(Head("Content-Length: 1000\r\n"))) return;
    for (const auto until = Clock::now() + 60s; Clock::now() < until;) {
      if (!peer.Send("xy") || !peer.Wait(1000ms)) return;
    }
  };
  const Responder silent = [](Peer& peer) {  // half a body, then nothing
    if (!peer.Send(Head("Content-Length: 20000\r\n") + std::string(10000, 's'))) return;
    peer.Wait(60s);
  };
  const Responder brisk = [](Peer& peer) {  // 256 KB in pieces of 64 KB
    if (!peer.Send(Head("Content-Length: 262144\r\n"))) return;
    for (int i = 0; i < 4; ++i) {
      if (!peer.Send(std::string(65536, 'b')) || !peer.Wait(20ms)) return;
    }
  };
  const struct {
    const char* name;
    const Responder* respond;
    bool ok;
  } cases[] = {{"drip", &drip, false}, {"silent", &silent, false}, {"brisk", &brisk, true}};
  const Status slow{Kind::kSlow, "服务器长时间没有响应或传输过慢（2秒内收到不足1KB），已放弃"};
  EXPECT_EQ(SlowReason(limits), slow.reason);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      LoopbackServer server(*c.respond);
      const HttpResponse response = HttpGet(server.Url(), {}, nullptr, limits);
      EXPECT_EQ(response.result, c.ok ? Status() : slow);
    }
    LoopbackServer server(*c.respond);
    ManyOptions options;
    options.limits = limits;
    options.most_tries = 1;
    const ManyRequest requests[] = {{server.Url(), {}}};
    const std::vector<ManyResponse> responses = HttpGetMany(requests, options);
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].result, c.ok ? Status() : slow);
    if (c.ok) {
      EXPECT_EQ(responses[0].body.size(), 262144u);
    }
  }
}

// Each picture is handed over as its transfer ends; the batch's budget of
// bytes and of time ends what is left, each with its reason.
TEST_F(HttpClientTest, ManyRequestsAreHandedOverAsTheyEndWithinTheirBudget) {
  const Responder drip = [](Peer& peer) {
    if (!peer.Send(Head("Content-Length: 1000\r\n"))) return;
    for (const auto until = Clock::now() + 60s; Clock::now() < until;) {
      if (!peer.Send("x") || !peer.Wait(200ms)) return;
    }
  };
  const struct {
    const char* name;
    Responder respond;
    std::int64_t most_total_bytes;
    long most_total_seconds;
    std::vector<bool> ok;
    Status spent;
  } cases[] = {
      {"no budget reached", Plain(600000, true), 0, 0, {true, true, true}, {}},
      {"bytes", Plain(600000, true), kMegabyte, 0, {true, true, false},
       {Kind::kTooLarge, "本篇文章的图片已达总量上限（1MB），未下载"}},
      {"time", drip, 0, 1, {false, false, false}, {Kind::kSlow, "本篇文章的图片下载时间已达上限（1秒），未下载"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.respond);
    ManyOptions options;
    options.most_at_once = 1;
    options.most_tries = 1;
    options.most_total_bytes = c.most_total_bytes;
    options.most_total_seconds = c.most_total_seconds;
    std::vector<std::size_t> order;
    std::vector<std::size_t> sizes(3);
    options.on_done = [&](std::size_t index, ManyResponse& response) {
      order.push_back(index);
      sizes[index] = response.body.size();
    };
    const std::vector<ManyRequest> requests(3, ManyRequest{server.Url(), {}});
    const std::vector<ManyResponse> responses = HttpGetMany(requests, options);
    ASSERT_EQ(responses.size(), 3u);
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2})) << "each once, as it ended";
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(responses[i].result, c.ok[i] ? Status() : c.spent);
      EXPECT_EQ(sizes[i], c.ok[i] ? 600000u : 0u);
      EXPECT_TRUE(responses[i].body.empty()) << "the body was the callback's";
    }
  }
}

// Calls from several threads at once run on one shared loop, yet each hands
// its requests over on its own thread, each once, with its own bodies; a
// callback that throws ends its own call only (the rest of it is not handed
// over) and reaches its caller, and the loop serves the next calls as before.
TEST_F(HttpClientTest, ManyCallsAtOnceEachHandOverOnTheirOwnThread) {
  LoopbackServer server([](Peer& peer) {
    static std::atomic<int> served{0};
    const std::string body(1000 + static_cast<std::size_t>(served++ % 7), 'p');
    peer.Send(Head("Content-Length: " + std::to_string(body.size()) + "\r\n") + body);
  });
  constexpr int kCalls = 4, kRequests = 5;
  struct Seen {
    std::vector<std::size_t> order;
    bool other_thread = false;
    std::vector<std::size_t> sizes = std::vector<std::size_t>(kRequests, 0);
    std::vector<ManyResponse> responses;
  };
  std::vector<Seen> seen(kCalls);
  const std::vector<ManyRequest> requests(kRequests, ManyRequest{server.Url(), {}});
  std::vector<std::thread> threads;
  for (int c = 0; c < kCalls; ++c) {
    threads.emplace_back([&, c] {
      Seen& mine = seen[static_cast<std::size_t>(c)];
      const std::thread::id me = std::this_thread::get_id();
      ManyOptions options;
      options.most_at_once = 2;
      options.on_done = [&](std::size_t index, ManyResponse& response) {
        if (std::this_thread::get_id() != me) mine.other_thread = true;
        mine.order.push_back(index);
        mine.sizes[index] = response.body.size();
      };
      mine.responses = HttpGetMany(requests, options);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const Seen& mine : seen) {
    EXPECT_FALSE(mine.other_thread);
    std::vector<std::size_t> sorted = mine.order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::size_t>{0, 1, 2, 3, 4})) << "each once";
    ASSERT_EQ(mine.responses.size(), std::size_t{kRequests});
    for (std::size_t i = 0; i < kRequests; ++i) {
      EXPECT_EQ(mine.responses[i].result, Status());
      EXPECT_GE(mine.sizes[i], 1000u);
      EXPECT_LE(mine.sizes[i], 1006u);
    }
  }

  ManyOptions options;
  options.most_at_once = 1;
  int handed = 0;
  options.on_done = [&](std::size_t, ManyResponse&) {
    ++handed;
    throw std::runtime_error("disk full");
  };
  EXPECT_THROW(HttpGetMany(requests, options), std::runtime_error);
  EXPECT_EQ(handed, 1);
  options.on_done = nullptr;
  const std::vector<ManyResponse> after = HttpGetMany(requests, options);
  ASSERT_EQ(after.size(), std::size_t{kRequests});
  for (const ManyResponse& response : after) EXPECT_EQ(response.result, Status());
}

TEST_F(HttpClientTest, AnExceptionInTheReceiverFailsTheRequestInstead) {
  struct Case {
    std::function<void()> fault;
    Status result;
  };
  const Case cases[] = {
      {[] { throw std::bad_alloc(); }, {Kind::kNetwork, "内存不足"}},
      {[] { throw std::runtime_error("boom"); }, {Kind::kRefused, "处理收到的内容时出错"}},
  };
  for (const Case& c : cases) {
    LoopbackServer server(Plain(100000, true));
    int calls = 0;
    const HttpResponse response = HttpGet(server.Url(), {}, [&](std::string_view, std::int64_t) {
      ++calls;
      c.fault();
    });
    EXPECT_EQ(response.result, c.result);
    EXPECT_EQ(calls, 1) << "the transfer ends at the first failure";
  }
}

// An error page is no answer, for every caller alike; a redirect or a 2xx is.
TEST_F(HttpClientTest, AnErrorStatusIsAFailedRequest) {
  struct Row {
    int status;
    bool ok;
  };
  for (const Row row : {Row{200, true}, Row{204, true}, Row{399, true}, Row{400, false}, Row{404, false},
                        Row{500, false}, Row{503, false}}) {
    LoopbackServer server([status = row.status](Peer& peer) {
      peer.Send("HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\nContent-Length: 4\r\n\r\nbody");
    });
    for (const bool into : {false, true}) {
      const HttpResponse response =
          into ? HttpGetInto(server.Url(), {}, [](std::string_view, std::int64_t) { return true; })
               : HttpGet(server.Url(), {});
      const Status failed{Kind::kHttpStatus, "服务器返回错误（HTTP " + std::to_string(row.status) + "）"};
      EXPECT_EQ(response.result, row.ok ? Status() : failed) << row.status << (into ? " into" : "");
      EXPECT_EQ(response.http_status, row.status);
    }
  }
}

// A request that gets no whole answer fails as the network's, with
// libcurl's reason in our words: for one request and for many alike.
TEST_F(HttpClientTest, NoWholeAnswerIsANetworkFailure) {
  const Responder nothing = [](Peer&) {};
  const Responder cut = [](Peer& peer) { peer.Send(Head("Content-Length: 1000\r\n") + "only this"); };
  const struct {
    const char* name;
    const Responder* respond;  // null: an address that is no http(s) one
    const char* reason_start;
  } cases[] = {
      {"nothing", &nothing, "服务器没有返回任何内容"},
      {"cut", &cut, "传输中断，收到的内容不完整"},
      {"ftp", nullptr, "不支持的地址类型（只下载 http 和 https 地址）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool many : {false, true}) {
      std::optional<LoopbackServer> server;
      if (c.respond != nullptr) server.emplace(*c.respond);
      const std::string url = server ? server->Url() : "ftp://127.0.0.1/picture.png";
      Status result;
      if (many) {
        ManyOptions options;
        options.most_tries = 1;
        const ManyRequest requests[] = {{url, {}}};
        result = HttpGetMany(requests, options).at(0).result;
      } else {
        result = HttpGet(url, {}).result;
      }
      EXPECT_EQ(result.kind, Kind::kNetwork) << (many ? "many " : "") << result.reason;
      EXPECT_TRUE(result.reason.starts_with(c.reason_start)) << (many ? "many " : "") << result.reason;
    }
  }
}

TEST_F(HttpClientTest, HttpGetIntoHandsOverEachPieceOnce) {
  LoopbackServer server(Plain(200000, true));
  std::string pieces;
  int calls = 0;
  std::int64_t announced = 0;
  const HttpResponse response = HttpGetInto(server.Url(), {}, [&](std::string_view piece, std::int64_t length) {
    pieces.append(piece);
    announced = length;
    ++calls;
    return true;
  });
  ASSERT_EQ(response.result, Status());
  EXPECT_EQ(response.http_status, 200);
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(pieces, std::string(200000, 'a'));
  EXPECT_EQ(announced, 200000);
  EXPECT_GE(calls, 1);
}

// A sink that takes every piece and counts the bytes.
BodySink Counting(std::size_t& given) {
  return [&given](std::string_view piece, std::int64_t) {
    given += piece.size();
    return true;
  };
}

// With a sink, the client bounds the body as sent; what it unpacks to is the
// sink's to bound, and a sink's refusal ends the transfer at once.
TEST_F(HttpClientTest, HttpGetIntoBoundsWhatIsSentAndStopsWhenTheSinkRefuses) {
  {
    LoopbackServer server(Endless());
    std::size_t given = 0;
    const HttpResponse response = HttpGetInto(server.Url(), {}, Counting(given), kOneMegabyte);
    EXPECT_EQ(response.result, kPastOneMegabyte);
    EXPECT_LE(given, static_cast<std::size_t>(kMegabyte));
  }
  std::size_t inflated = 0;
  const std::string gzip = GzipOfZeros(20000, &inflated);  // about 32 KB unpacking to about 5 MB
  {
    LoopbackServer server(Gzipped(gzip));
    std::size_t given = 0;
    const HttpResponse response = HttpGetInto(server.Url(), {}, Counting(given), kOneMegabyte);
    ASSERT_EQ(response.result, Status());
    EXPECT_EQ(given, inflated);
  }
  LoopbackServer server(Gzipped(gzip));
  std::size_t given = 0;
  int calls = 0;
  const HttpResponse refused = HttpGetInto(server.Url(), {}, [&](std::string_view piece, std::int64_t) {
    given += piece.size();
    return ++calls < 3;
  });
  EXPECT_EQ(refused.result, Status(Kind::kRefused, "内容被拒收"));
  EXPECT_EQ(calls, 3) << "no piece after the refusal";
  EXPECT_LT(given, inflated);
}

}  // namespace
}  // namespace platform
