// An article page, its address and a comment block (NUL-separated in the
// input) into RewritePage and the page's reading as it arrives in pieces, the
// page into the readers of single-article mode, and pieces of the input into
// ReplaceAll.
#include <re2/re2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "article/arriving_page.h"
#include "run/run.h"
#include "folder/article_save.h"
#include "article/page_rewrite.h"
#include "base/text.h"

namespace {

constexpr std::string_view kPaidNotice = "class=\"pay__notice-btn-wrp\"";
constexpr std::size_t kLongestCompared = 4096;  // the reference is quadratic

// Left to right, no rescanning of what was put in.
std::string NaiveReplaceAll(std::string_view text, std::string_view find, std::string_view replace_by) {
  if (find.empty()) return std::string(text);
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.substr(i, find.size()) == find) {
      out.append(replace_by);
      i += find.size();
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

std::string_view NextPiece(std::string_view* rest) {
  const std::size_t nul = rest->find('\0');
  const std::string_view piece = rest->substr(0, nul);
  rest->remove_prefix(nul == std::string_view::npos ? rest->size() : nul + 1);
  return piece;
}

void CheckReplaceAll(const std::uint8_t* data, std::size_t size, std::string_view text, std::string_view replace_by) {
  if (size < 3 || text.empty()) return;
  text = text.substr(0, kLongestCompared);
  // A piece of the text itself, so that it is found: 0 to 8 bytes.
  const std::size_t at = (std::size_t{data[1]} << 8 | data[2]) % text.size();
  const std::string_view find = text.substr(at, data[0] % 9);
  replace_by = replace_by.substr(0, 64);
  FUZZ_CHECK(work::ReplaceAll(text, find, replace_by) == NaiveReplaceAll(text, find, replace_by),
             "ReplaceAll differs from the reference");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view page_in = NextPiece(&rest);
  const std::string_view url = NextPiece(&rest);
  const std::string_view fragment = rest;

  const std::string rewritten = work::RewritePage(page_in, url);
  // The same page arriving in pieces of a size the input chooses.
  const std::size_t piece = 1 + (fragment.empty() ? 0 : static_cast<unsigned char>(fragment[0]));
  work::ArrivingPage page(url);
  for (std::size_t at = 0; at < page_in.size(); at += piece) {
    FUZZ_CHECK(page.Take(page_in.substr(at, piece), -1), "a small page refused");
  }
  page.Finish();
  FUZZ_CHECK(page.rewritten() == rewritten, "the page rewritten in pieces differs from it rewritten whole");
  FUZZ_CHECK(page.paid() == (page_in.find(kPaidNotice) != std::string_view::npos), "paid notice missed or invented");
  const std::size_t toast = rewritten.find(work::kCommentsPlace);
  const std::size_t place = toast != std::string::npos ? toast : work::CommentsPlaceWithoutToast(rewritten);
  FUZZ_CHECK(page.comments_at() == place && place <= rewritten.size(), "another place for the comments");
  const std::string comment_id = work::ReadCommentId(rewritten);
  FUZZ_CHECK(page.has_comment_id() == !comment_id.empty() &&
                 (!page.has_comment_id() || page.comment_id() == comment_id),
             "another comment id than the page's own");
  std::string saved;
  for (const std::string_view part : work::PageWithInsertions(page.rewritten(), {{page.comments_at(), fragment}})) {
    saved += part;
  }
  FUZZ_CHECK(saved == rewritten.substr(0, place) + std::string(fragment) + rewritten.substr(place),
             "comments not put at their place");
  work::IsArticlePage(page_in);
  work::NoticeText(page_in);
  work::ShareContent(page_in);

  work::ReadArticlePage(page_in);
  std::string token;
  work::ReadHistoryToken(page_in, &token);
  work::AddressWithoutSecrets(url);
  work::ClassifyLink(url);

  CheckReplaceAll(data, size, page_in, fragment);
  return 0;
}
