// A message-list response (and a bare general_msg_list document) into
// ReadListPage and ConvertMessages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "listing/account_list.h"

namespace {

// Every "http" of a rewritten address is followed by "s".
bool AllHttps(const std::string& url) {
  for (std::size_t at = url.find("http"); at != std::string::npos; at = url.find("http", at + 1)) {
    if (at + 4 >= url.size() || url[at + 4] != 's') return false;
  }
  return true;
}

void CheckArticles(const std::vector<work::Article>& articles) {
  for (const work::Article& article : articles) {
    FUZZ_CHECK(article.Url.size() > 4, "collected article with an address of 4 bytes or less");
    FUZZ_CHECK(AllHttps(article.Url), "collected address keeps an http that is not https");
  }
}

// The original-only list is part of the full list, so never longer.
void ConvertBoth(std::string_view messages) {
  work::Options options;
  options.Original = true;
  std::vector<work::Article> originals;
  work::ConvertMessages(messages, options, &originals);
  CheckArticles(originals);

  options.Original = false;
  std::vector<work::Article> all;
  work::ConvertMessages(messages, options, &all);
  CheckArticles(all);
  FUZZ_CHECK(originals.size() <= all.size(), "original-only list longer than the full list");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const work::ListPage page = work::ReadListPage(body);
  FUZZ_CHECK(page.result.ok() == page.result.reason.empty(), "a list page is either ok or says what is wrong");
  if (page.result.ok()) ConvertBoth(page.general_msg_list);
  ConvertBoth(body);
  return 0;
}
