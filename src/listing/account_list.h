// Paging through an account's message list: one page of ten messages at a
// time, two seconds apart, keeping the articles that pass the address and
// original-content tests, until the platform has no more, enough are in, or
// a page fails. What was collected before a failure is kept.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "net/http_client.h"
#include "model/records.h"
#include "model/status.h"

namespace work {

// How a paging run ended, for update mode's record of how far an account's
// list has been read.
struct ListReading {
  bool reached_end = false;    // the platform said no page follows
  bool stopped_early = false;  // `stop_early` held for a page
  bool closed = false;         // the platform answered the empty list it gives readers since 2026
  SignedWord offset = 0;       // where the next page would start
};

// Told the articles of each page that pass the run's tests; true ends paging
// after that page (update mode: every one of them is saved already).
using PageStop = std::function<bool(const std::vector<Article>& page_articles)>;

// Collects the articles from `baseUrl` (the list address but for its offset).
std::vector<Article> ReadMessageList(const std::string& baseUrl, const Options& options, RunStatus& status,
                           const PageStop& stop_early = nullptr, ListReading* reading = nullptr);

// The paging loop itself, with the page fetch and the pause passed in;
// each page read, a failure that ends paging and the end told to `status`.
using PageFetch = std::function<platform::HttpResponse(SignedWord offset)>;
std::vector<Article> PageThrough(const Options& options, RunStatus& status, const PageFetch& fetch, const std::function<void()>& pause,
                                 const PageStop& stop_early = nullptr, ListReading* reading = nullptr);

// One page of the list response.
struct ListPage {
  // Not ok, with what to tell the user: kEmpty when the platform sent an
  // empty answer, kUnreadable for a refusal or anything else.
  Status result;
  SignedWord next_offset = 0;
  std::int64_t can_msg_continue = 0;
  std::string general_msg_list;
};
// Invalid UTF-8 in `body` is read as U+FFFD, so one bad title costs no page.
ListPage ReadListPage(std::string_view body);

// Appends the articles of one message document that pass the tests. False
// when the document is no JSON at all. Invalid UTF-8 is read as U+FFFD.
bool ConvertMessages(std::string_view general_msg_list, const Options& options, std::vector<Article>* articleList);

// "&amp;" to "&", then every "http" not followed by "s" gets its "s".
std::string RewriteContentUrl(std::string_view content_url);

// `text` with each ill-formed UTF-8 sequence (its maximal part) replaced by
// U+FFFD, as the JSON reader accepts only well-formed text.
std::string RepairUtf8(std::string_view text);

}  // namespace work
