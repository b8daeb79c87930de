#include "article/article_save.h"

#include <re2/re2.h>

#include <optional>
#include <span>
#include <string_view>

#include "base/address.h"
#include "os/files.h"
#include "net/http_client.h"
#include "article/arriving_page.h"
#include "article/comments.h"
#include "folder/file_name.h"
#include "article/pictures.h"
#include "article/page_rewrite.h"
#include "article/reading_style.h"
#include "wechat/requests.h"
#include "base/text.h"

namespace work {

namespace {

class SlotHold {
 public:
  explicit SlotHold(DownloadSlots& slots) : slots_(slots) { TakeSlot(slots_); }
  ~SlotHold() { GiveSlot(slots_); }
  SlotHold(const SlotHold&) = delete;
  SlotHold& operator=(const SlotHold&) = delete;

 private:
  DownloadSlots& slots_;
};

// An error page in place of the article (or its comments) would be saved and
// stamped as if it were the article, and every later run would skip it.
bool Failed(platform::HttpResponse& response) {
  if (response.ok && response.status >= 400) {
    response.ok = false;
    response.error = "服务器返回错误（HTTP " + std::to_string(response.status) + "）";
  }
  return !response.ok;
}

// GETs the article page, rewriting and reading it as it arrives. The page's
// own refusal (its size limit) is the request's reason.
platform::HttpResponse GetPage(const Article& article, const platform::HeaderList& headers,
                               std::optional<ArrivingPage>& page) {
  page.emplace(article.Url);
  platform::HttpResponse response = platform::HttpGetInto(
      AddressForFetch(article.Url), headers,
      [&page](std::string_view piece, std::int64_t announced) { return page->Take(piece, announced); },
      platform::kPageLimits);
  if (response.ok && page->failure().empty()) page->Finish();
  if (!page->failure().empty()) {
    response.ok = false;
    response.error = page->failure();
  }
  return response;
}

// A page fetched before (a link list's first look), read as if it arrived now.
platform::HttpResponse KeptPage(const Article& article, const std::string& body, std::optional<ArrivingPage>& page) {
  page.emplace(article.Url);
  platform::HttpResponse response;
  // Whether a length was announced for it is not known here: the page's
  // own end tells whether it came whole.
  response.ok = page->Take(body, -1) && page->Finish();
  response.status = 200;
  if (!response.ok) response.error = page->failure();
  return response;
}

// Fetches the page (or takes the one fetched before), again with the cookies
// when it shows the paid notice. False (with the result and reason in
// `outcome`) when no complete page arrived, or the platform's check did.
bool FetchPage(const Article& article, const Cookies& cookies, const std::string* kept_page,
               std::optional<ArrivingPage>& page, SaveOutcome& outcome) {
  platform::HttpResponse response = kept_page != nullptr && !kept_page->empty()
                                        ? KeptPage(article, *kept_page, page)
                                        : GetPage(article, PlatformHeaders(), page);
  if (!Failed(response) && page->paid()) {
    response = GetPage(article, PlatformHeadersFor(article.Url, cookies), page);
    outcome.paid = Failed(response) ? PaidAccess::kSecondFailed
                   : page->paid()   ? PaidAccess::kStillLocked
                                    : PaidAccess::kUnlocked;
  }
  if (!response.ok) {
    outcome.result = SaveResult::kFetchFailed;
    outcome.reason = DescribeFailure(response, article.Url);
    return false;
  }
  // The captcha or verification page in place of the article: the platform
  // limits, and nothing is saved.
  if (IsPlatformCheckAddress(response.final_url)) {
    outcome.result = SaveResult::kNotArticle;
    outcome.reason = PlatformCheckReason(article.Url, response.final_url);
    outcome.verification = true;
    return false;
  }
  return true;
}

// The rendered comments for the page, or an empty text when it gets none
// (with the reason in `outcome` when it should have had them).
std::string FetchComments(Article& article, const MainConf& conf, const Cookies& cookies, const ArrivingPage& page,
                          SaveOutcome& outcome) {
  if (conf.App_msg_token.empty() || !page.has_comment_id()) return "";
  article.Comment_id = page.comment_id();
  const std::optional<std::string> biz = WrittenQueryValue(article.Url, "__biz");
  const std::optional<std::string> mid = WrittenQueryValue(article.Url, "mid");
  const std::optional<std::string> idx = WrittenQueryValue(article.Url, "idx");
  if (!biz || !mid || !idx) return "";
  const std::string address = CommentAddress(*biz, *mid, *idx, article.Comment_id, conf.App_msg_token);
  platform::HttpResponse response = platform::HttpGet(address, PlatformHeadersWithCookies(cookies));
  std::string reason;
  RenderedComments rendered;
  if (Failed(response)) {
    reason = DescribeFailure(response, address);
  } else {
    rendered = RenderComments(response.body);
    if (!rendered.ok) reason = rendered.reason;
  }
  if (!reason.empty()) {
    outcome.comments_missing = true;
    outcome.comments_reason = std::move(reason);
    return "";
  }
  return std::move(rendered.html);
}

std::string WithoutHtml(const std::string& file_name) {
  constexpr std::string_view kHtml = ".html";
  if (file_name.size() > kHtml.size() && file_name.compare(file_name.size() - kHtml.size(), kHtml.size(), kHtml) == 0) {
    return file_name.substr(0, file_name.size() - kHtml.size());
  }
  return file_name;
}

}  // namespace

SaveOutcome SingleDownload(Article article, const PlanStep& step, const MainConf& conf, const Cookies& cookies,
                           DownloadSlots& t_queue, SaveFolder& folder, const std::string* kept_page) {
  const SlotHold slot(t_queue);
  SaveOutcome outcome;
  const std::string file_name = step.file_name;
  // Messages name the article as its file does.
  article.Name = FileStem(ReadableTitle(article.Name));
  outcome.title = article.Name;
  outcome.url = article.Url;
  outcome.stamped_name = step.plain_taken_other_date;
  outcome.link_left = step.link_at_plain;

  std::optional<ArrivingPage> page;
  if (!FetchPage(article, cookies, kept_page, page, outcome)) return outcome;
  // A notice saved under the article's name and date would pass for the
  // article on every later run.
  if (!page->is_article()) {
    outcome.result = SaveResult::kNotArticle;
    outcome.reason = page->notice_text();
    outcome.verification = IsVerificationNotice(page->notice_text());
    return outcome;
  }
  page->Conceal(SessionValues(article.Url, conf.Url, cookies, conf.App_msg_token, page->rewritten()));
  const std::string comments = FetchComments(article, conf, cookies, *page, outcome);
  std::vector<Insertion> insertions;
  // An older page has no place in its head for the stylesheet; a style
  // element in the body applies all the same.
  const std::string style = page->styled() ? std::string() : ReadingStyleElement();
  if (!style.empty()) insertions.push_back({page->comments_at(), style});
  if (!page->share_content().empty()) insertions.push_back({page->share_at(), page->share_content()});
  const RepostParts& repost = page->repost();
  if (!repost.words.empty()) insertions.push_back({repost.words_at, repost.words});
  if (!repost.shared.empty()) insertions.push_back({repost.shared_at, repost.shared});
  if (!comments.empty()) insertions.push_back({page->comments_at(), comments});
  std::vector<std::string_view> pieces = PageWithInsertions(page->rewritten(), std::move(insertions));
  PicturesResult pictures;
  if (conf.Pictures) {
    std::string joined;
    for (const std::string_view piece : pieces) joined.append(piece);
    pictures = SavePictures(joined, article.Url, folder.path, file_name, folder.run_id);
    pieces = {pictures.page};
    outcome.pictures_missing = pictures.failed;
    outcome.pictures_refused = pictures.folder_refused;
  }

  std::string error;
  if (!platform::SaveNewFile(folder.path, file_name, TempName(file_name, folder.run_id), pieces, article.Date,
                             &error)) {
    outcome.result = SaveResult::kSaveFailed;
    outcome.reason = error;
    outcome.save_path = platform::InFolder(folder.path, file_name);
    return outcome;
  }
  Remember(folder, article, file_name);
  outcome.result = SaveResult::kSaved;
  return outcome;
}

SaveOutcome SkippedOutcome(const Article& article, const PlanStep& step) {
  SaveOutcome outcome;
  outcome.result = SaveResult::kAlreadySaved;
  outcome.skipped = true;
  outcome.title = WithoutHtml(step.file_name);
  outcome.url = article.Url;
  return outcome;
}

SaveOutcome CompletePictures(const Article& article, const PlanStep& step, SaveFolder& folder) {
  const PicturesResult pictures =
      CompleteSavedPictures(folder.path, step.file_name, article.Url, article.Date, folder.run_id);
  SaveOutcome outcome;
  outcome.result = SaveResult::kAlreadySaved;
  outcome.title = FileStem(ReadableTitle(article.Name));
  outcome.url = article.Url;
  outcome.pictures_added = pictures.saved;
  outcome.pictures_missing = pictures.failed;
  outcome.pictures_refused = pictures.folder_refused;
  return outcome;
}

}  // namespace work
