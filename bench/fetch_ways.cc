// Two ways to fetch the article pages, side by side, for fetch_ways.py: a
// pool of threads each running one easy handle (what the program's workers
// do), and event loops, each a thread running its share of the transfers
// through a multi handle of its own (one loop is what curl --parallel does). Everything else is alike: the same
// transport (proxy from the environment, verified TLS against SSL_CERT_FILE,
// compressed bodies unpacked, looked-up addresses and TLS sessions shared),
// the same number at once, and each body appended into a buffer its slot
// reuses, as a worker reuses its page's room.
//
//   fetch_ways pool|loop AT_ONCE URL_FILE [LOOPS]    (LOOPS: for loop, default 1)
//
// Prints the pages fetched and their bytes; exits 1 when any failed.
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex share_lock;
void Lock(CURL*, curl_lock_data, curl_lock_access, void*) { share_lock.lock(); }
void Unlock(CURL*, curl_lock_data, void*) { share_lock.unlock(); }

struct Slot {
  CURL* curl = nullptr;
  std::string body;  // capacity kept from page to page
};

size_t Append(char* data, size_t size, size_t count, void* slot) {
  static_cast<Slot*>(slot)->body.append(data, size * count);
  return size * count;
}

void Prepare(Slot& slot, CURLSH* share, const std::string& url) {
  if (slot.curl == nullptr) {
    slot.curl = curl_easy_init();
    curl_easy_setopt(slot.curl, CURLOPT_SHARE, share);
    curl_easy_setopt(slot.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(slot.curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(slot.curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(slot.curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(slot.curl, CURLOPT_WRITEDATA, &slot);
    if (const char* ca = std::getenv("SSL_CERT_FILE")) curl_easy_setopt(slot.curl, CURLOPT_CAINFO, ca);
  }
  curl_easy_setopt(slot.curl, CURLOPT_URL, url.c_str());
  slot.body.clear();
}

bool Good(CURL* curl, CURLcode result) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return result == CURLE_OK && status < 400;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const int at_once = argc > 2 ? std::atoi(argv[2]) : 0;
  const int loops = argc > 4 ? std::atoi(argv[4]) : 1;
  if ((mode != "pool" && mode != "loop") || at_once < 1 || argc < 4 || argc > 5 ||
      (argc == 5 && (mode != "loop" || loops < 1 || loops > at_once))) {
    std::fprintf(stderr, "usage: fetch_ways pool|loop AT_ONCE URL_FILE [LOOPS]\n");
    return 2;
  }
  std::vector<std::string> urls;
  std::ifstream in(argv[3]);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) urls.push_back(line);
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURLSH* share = curl_share_init();
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, Lock);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, Unlock);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  std::vector<Slot> slots(static_cast<std::size_t>(at_once));
  std::atomic<std::size_t> next{0}, failed{0}, bytes{0};
  if (mode == "pool") {
    std::vector<std::thread> threads;
    for (Slot& slot : slots) {
      threads.emplace_back([&, s = &slot] {
        for (std::size_t i; (i = next++) < urls.size();) {
          Prepare(*s, share, urls[i]);
          if (!Good(s->curl, curl_easy_perform(s->curl))) ++failed;
          bytes += s->body.size();
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  } else {
    // Each loop thread has its own multi handle and an equal share of the
    // slots (the first ones one more when they do not divide evenly), and
    // takes the next address from the shared list as a slot comes free.
    std::vector<std::thread> threads;
    std::size_t from = 0;
    for (int k = 0; k < loops; ++k) {
      const std::size_t count = slots.size() / loops + (static_cast<std::size_t>(k) < slots.size() % loops ? 1 : 0);
      threads.emplace_back([&, first = from, count] {
        CURLM* multi = curl_multi_init();
        std::vector<Slot*> idle;
        for (std::size_t i = first; i < first + count; ++i) idle.push_back(&slots[i]);
        int running = 0;
        for (;;) {
          while (!idle.empty()) {
            const std::size_t i = next++;
            if (i >= urls.size()) break;
            Slot* slot = idle.back();
            idle.pop_back();
            Prepare(*slot, share, urls[i]);
            curl_easy_setopt(slot->curl, CURLOPT_PRIVATE, slot);
            curl_multi_add_handle(multi, slot->curl);
          }
          curl_multi_perform(multi, &running);
          int left = 0;
          while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Slot* slot = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&slot));
            if (!Good(slot->curl, message->data.result)) ++failed;
            bytes += slot->body.size();
            curl_multi_remove_handle(multi, slot->curl);
            idle.push_back(slot);
          }
          if (running == 0 && next >= urls.size() && idle.size() == count) break;
          curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        curl_multi_cleanup(multi);
      });
      from += count;
    }
    for (std::thread& thread : threads) thread.join();
  }
  for (Slot& slot : slots) {
    if (slot.curl != nullptr) curl_easy_cleanup(slot.curl);
  }
  curl_share_cleanup(share);
  curl_global_cleanup();
  std::printf("%zu pages, %zu bytes, %zu failed\n", urls.size(), bytes.load(), failed.load());
  return failed == 0 ? 0 : 1;
}
