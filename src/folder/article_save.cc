#include "folder/article_save.h"

#include <re2/re2.h>

#include <optional>
#include <span>
#include <string_view>

#include "base/address.h"
#include "os/files.h"
#include "net/http_client.h"
#include "article/arriving_page.h"
#include "article/comments.h"
#include "folder/archive_index.h"
#include "folder/file_name.h"
#include "article/pictures.h"
#include "article/page_rewrite.h"
#include "article/reading_style.h"
#include "wechat/requests.h"
#include "base/text.h"
#include "wechat/page_forms.h"
#include "base/mask.h"

namespace work {

namespace {

// GETs the article page, rewriting and reading it as it arrives. The page's
// own refusal (its size limit) is the request's reason. `received`, when
// given, keeps the page as it came (its title reads only from that: the
// rewrite decodes references).
platform::HttpResponse GetPage(const Article& article, const platform::HeaderList& headers,
                               std::optional<ArrivingPage>& page, std::string* received = nullptr) {
  page.emplace(article.Url);
  platform::HttpResponse response = platform::HttpGetInto(
      AddressForFetch(article.Url), headers,
      [&page, received](std::string_view piece, std::int64_t announced) {
        if (!page->Take(piece, announced)) return false;
        if (received != nullptr) received->append(piece);
        return true;
      },
      platform::kPageLimits);
  // The page refuses a piece only past its own bound; a page that ends
  // before its document does is cut short.
  const bool refused = response.result.kind == Status::Kind::kRefused;
  if (response.result.ok() && page->failure().empty()) page->Finish();
  if (!page->failure().empty()) {
    response.result = {refused ? Status::Kind::kTooLarge : Status::Kind::kIncomplete, page->failure()};
  }
  return response;
}

// The rendered comments for the page, or an empty text when it gets none
// (with the reason in `outcome` when it should have had them).
std::string FetchComments(Article& article, const Session& session, const ArrivingPage& page, SaveOutcome& outcome) {
  if (!page.has_comment_id()) {
    outcome.comments_state = CommentsState::kClosed;
    return "";
  }
  if (session.token.empty()) {
    outcome.comments_state = CommentsState::kNoSession;
    return "";
  }
  article.Comment_id = page.comment_id();
  // A short link names the thread only through its page's own address.
  const ArticleId id = IdentityOf(article);
  if (!id.short_url.empty()) {
    outcome.comments_state = CommentsState::kFailed;
    outcome.comments = {Status::Kind::kUnreadable, "文章地址中没有留言所需的编号"};
    return "";
  }
  RenderedComments rendered = FetchCommentBlock(id, article.Comment_id, session);
  outcome.comments_state = rendered.state;
  outcome.comments_count = rendered.count;
  if (!rendered.result.ok()) {
    outcome.comments = std::move(rendered.result);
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

// A notice page in place of the article, by its text.
Status NoticeResult(const std::string& notice_text) {
  return {IsVerificationNotice(notice_text) ? Status::Kind::kVerification : Status::Kind::kNotice, notice_text};
}

// The captcha or verification page in place of the article: the platform
// limits, and nothing is saved.
bool PlatformChecked(const Article& article, const platform::HttpResponse& response, SaveOutcome* outcome) {
  if (!IsPlatformCheckAddress(response.final_url)) return false;
  outcome->result = {Status::Kind::kVerification, PlatformCheckReason(article.Url, response.final_url)};
  return true;
}

}  // namespace

RenderedComments FetchCommentBlock(const ArticleId& id, const std::string& comment_id, const Session& session) {
  const std::string address = CommentAddress(id.biz, id.mid, id.idx, comment_id, session.token);
  platform::HttpResponse response = platform::HttpGet(address, PlatformHeadersWithCookies(session.cookies));
  // An error page in place of the comments is no answer: the client counts
  // it as failed.
  if (!response.result.ok()) {
    RenderedComments failed;
    failed.result = DescribeFailure(response.result, address);
    failed.state = CommentsState::kFailed;
    return failed;
  }
  if (IsPlatformCheckAddress(response.final_url)) {
    RenderedComments limited;
    limited.result = {Status::Kind::kVerification, PlatformCheckReason("", response.final_url)};
    limited.state = CommentsState::kLimited;
    return limited;
  }
  return RenderComments(response.body);
}

bool FetchArticle(Article& article, bool title_known, const Cookies& cookies, FetchedArticle* fetched,
                  SaveOutcome* outcome) {
  outcome->url = article.Url;
  // Until a title is known, messages name the article by its address.
  const bool named = !article.title.empty();
  outcome->title = named ? article.title.stem() : MaskUrl(article.Url);
  std::optional<ArrivingPage>& page = fetched->page;
  std::string received;
  platform::HttpResponse response = GetPage(article, PlatformHeaders(), page, title_known ? nullptr : &received);
  if (!response.result.ok()) {
    outcome->result = DescribeFailure(response.result, article.Url);
    outcome->first_look = !named;
    return false;
  }
  if (PlatformChecked(article, response, outcome)) {
    outcome->first_look = !named;
    return false;
  }
  if (!title_known) {
    // The page's own session: the cookies it set and its token.
    for (const std::string& value : response.set_cookies) {
      fetched->set_cookies.push_back(value);
      CaptureCookie(value, &fetched->session.cookies);
    }
    std::string token;
    if (ReadArticleToken(received, &token)) fetched->session.token = token;
    // Where a page names its own long address (short links lack the ids).
    if (std::string own_address = ReadPageAddress(received); !own_address.empty()) article.PageAddress = std::move(own_address);
    std::string title;
    const bool has_title = ReadTitle(received, &title);
    std::int64_t date = 0;
    const bool has_date = ReadPublishTime(received, &date);
    std::string().swap(received);
    // What the listing gave stays (its file is named and stamped by it); the
    // page fills in only what the listing lacked.
    if (article.title.empty() && has_title) article.title = Title(title);
    if (article.Date <= 0 && has_date) article.Date = date;
    if (article.title.empty() || article.Date <= 0) {
      // A notice in place of the article (deleted, removed, unavailable, a
      // verification page) is not saved: a later run asks again.
      outcome->result = has_title || has_date ? Status(Status::Kind::kNoTitleOrDate, std::string(kNoTitleOrDate))
                                              : NoticeResult(page->notice_text());
      outcome->first_look = !named;
      return false;
    }
    outcome->title = article.title.stem();
  }
  // A notice saved under the article's name and date would pass for the
  // article on every later run.
  if (!page->is_article()) {
    outcome->result = NoticeResult(page->notice_text());
    return false;
  }
  if (page->paid()) {
    const Cookies& session = title_known ? cookies : fetched->session.cookies;
    response = GetPage(article, PlatformHeadersFor(article.Url, session), page);
    outcome->paid = !response.result.ok() ? PaidAccess::kSecondFailed
                    : page->paid()           ? PaidAccess::kStillLocked
                                             : PaidAccess::kUnlocked;
    if (!response.result.ok()) {
      outcome->result = DescribeFailure(response.result, article.Url);
      return false;
    }
    if (PlatformChecked(article, response, outcome)) return false;
  }
  return true;
}

std::unique_ptr<PreparedSave> PrepareSave(Article article, const PlanStep& step, const Options& options,
                                          const Session& session, FetchedArticle& fetched, SaveFolder& folder,
                                          SaveOutcome outcome) {
  auto made = std::make_unique<PreparedSave>();
  PreparedSave& prepared = *made;
  prepared.file_name = step.file_name;
  // Messages name the article by its title's stem, as they always have.
  outcome.title = article.title.stem();
  outcome.url = article.Url;
  outcome.stamped_name = step.plain_taken_other_date;
  outcome.link_left = step.link_at_plain;
  ArrivingPage& page = *fetched.page;
  page.Conceal(SessionValues(article.Url, options.Url, session.cookies, session.token, page.rewritten()));
  // What the listing did not tell of the article, its page does.
  if (article.Account.empty()) ReadAccountName(page.rewritten(), &article.Account);
  if (!article.Original) article.Original = MarkedOriginal(page.rewritten());
  // Whole-account mode gathers the account from its pages; one read of the
  // finished page, and only then, keeps the arriving pass as it is.
  if (options.Whole) outcome.found = ReadPageSources(page.rewritten(), article.Url);
  prepared.comments = FetchComments(article, session, page, outcome);
  std::vector<Insertion> insertions;
  // An older page has no place in its head for the stylesheet; a style
  // element in the body applies all the same.
  prepared.style = page.styled() ? std::string() : ReadingStyleElement();
  if (!prepared.style.empty()) insertions.push_back({page.comments_at(), prepared.style});
  if (!page.share_content().empty()) insertions.push_back({page.share_at(), page.share_content()});
  const RepostParts& repost = page.repost();
  if (!repost.words.empty()) insertions.push_back({repost.words_at, repost.words});
  if (!repost.shared.empty()) insertions.push_back({repost.shared_at, repost.shared});
  if (!prepared.comments.empty()) insertions.push_back({page.comments_at(), prepared.comments});
  prepared.pieces = PageWithInsertions(page.rewritten(), std::move(insertions));
  if (options.Pictures) {
    std::string joined;
    for (const std::string_view piece : prepared.pieces) joined.append(piece);
    PicturesResult pictures = SavePictures(joined, article.Url, folder.path, prepared.file_name, folder.run_id);
    prepared.pictures_page = std::move(pictures.page);
    prepared.pieces = {prepared.pictures_page};
    outcome.pictures_missing = pictures.failed;
    outcome.pictures_refused = pictures.folder_refused;
    prepared.local_cover = LocalCoverOf(prepared.pictures_page, prepared.file_name);
  }
  prepared.article = std::move(article);
  prepared.outcome = std::move(outcome);
  return made;
}

SaveOutcome WritePrepared(PreparedSave& prepared, SaveFolder& folder) {
  SaveOutcome outcome = std::move(prepared.outcome);
  std::string error;
  if (!platform::SaveNewFile(folder.path, prepared.file_name, TempName(prepared.file_name, folder.run_id),
                             prepared.pieces, prepared.article.Date, &error)) {
    outcome.result = {Status::Kind::kDisk, error};
    outcome.save_path = platform::InFolder(folder.path, prepared.file_name);
    return outcome;
  }
  Remember(folder, prepared.article, prepared.file_name, prepared.local_cover);
  RememberComments(folder, prepared.article, outcome.comments_state, outcome.comments_count);
  outcome.result = {};
  return outcome;
}

SaveOutcome SkippedOutcome(const Article& article, const PlanStep& step) {
  SaveOutcome outcome;
  outcome.saved_before = true;
  outcome.skipped = true;
  outcome.title = WithoutHtml(step.file_name);
  outcome.url = article.Url;
  return outcome;
}

SaveOutcome CompletePictures(const Article& article, const PlanStep& step, SaveFolder& folder) {
  // The page keeps the time it has: the listing that names it now may give
  // another time (a feed's, to the minute), and the file's time is what
  // finds it again when the record is gone.
  const PicturesResult pictures = CompleteSavedPictures(folder.path, step.file_name, article.Url, 0, folder.run_id);
  // The index takes the page's cover from the record.
  if (!pictures.page.empty() && folder.record != nullptr) {
    folder.record->PutLocalCover(step.file_name, LocalCoverOf(pictures.page, step.file_name));
  }
  SaveOutcome outcome;
  outcome.saved_before = true;
  outcome.title = article.title.stem();
  outcome.url = article.Url;
  outcome.pictures_added = pictures.saved;
  outcome.pictures_missing = pictures.failed;
  outcome.pictures_refused = pictures.folder_refused;
  return outcome;
}

}  // namespace work
