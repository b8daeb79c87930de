#include "run/comment_fill.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <set>
#include <unordered_map>

#include "folder/article_save.h"
#include "base/address.h"
#include "base/name_fold.h"
#include "folder/file_name.h"
#include "net/http_client.h"
#include "os/files.h"
#include "run/run.h"
#include "wechat/page_forms.h"
#include "wechat/requests.h"

namespace work {

namespace {

// The session of the user's link: a history page's cookies and token, or
// those of an article page the link names with its `key`. Empty token when
// the link gives none. `biz` is the account the link belongs to.
struct LinkSession {
  Session session;
  std::string biz;
};

LinkSession SessionOfLink(const std::string& url, RunStatus& status) {
  LinkSession found;
  found.biz = WrittenQueryValue(url, "__biz").value_or("");
  if (ClassifyLink(url) == LinkKind::kAccount) {
    const platform::HttpResponse response = platform::HttpGet(AddressForFetch(url), PlatformHeaders());
    if (!response.result.ok()) {
      status.HistoryPageFailed(DescribeFailure(response.result, url).reason);
      return found;
    }
    for (const std::string& value : response.set_cookies) {
      status.CookieSet(value);
      CaptureCookie(value, &found.session.cookies);
    }
    ReadHistoryToken(response.body, &found.session.token);
    return found;
  }
  if (ClassifyLink(url) != LinkKind::kArticle) return found;
  Article article;
  article.Url = url;
  FetchedArticle fetched;
  SaveOutcome outcome;
  if (!FetchArticle(article, false, Cookies(), &fetched, &outcome)) {
    status.HistoryPageFailed(outcome.result.reason);
    return found;
  }
  for (const std::string& value : fetched.set_cookies) status.CookieSet(value);
  found.session = std::move(fetched.session);
  if (found.biz.empty()) found.biz = IdentityOf(article).biz;
  return found;
}

// Who the saved page's thread belongs to: the record's identity, or for an
// article known only by its short link, its page's own address.
ArticleId ThreadOwner(const RecordEntry& entry, std::string_view page) {
  if (entry.id.short_url.empty()) return entry.id;
  return IdOfAddress(ReadPageAddress(page));
}

void Keep(SaveFolder& folder, const ArticleId& id, CommentsState state, std::size_t count) {
  if (folder.record == nullptr) return;
  TellRecordFailure(folder, folder.record->PutComments(
                                CommentsEntry{id, std::string(CommentsStateName(state)), static_cast<std::int64_t>(count), 0}));
}

}  // namespace

std::string CommentsProgressKey(std::string_view biz) { return "comments:" + std::string(biz); }

std::vector<CommentsWanted> ArticlesWantingComments(const std::vector<RecordEntry>& entries,
                                                    const std::vector<CommentsEntry>& comments,
                                                    std::string_view biz, std::int64_t since) {
  std::unordered_map<std::string, CommentsState> states;
  for (const CommentsEntry& entry : comments) states[entry.id.Key()] = CommentsStateNamed(entry.state);
  std::vector<CommentsWanted> wanted;
  std::set<std::string> files;
  for (const RecordEntry& entry : entries) {
    if (entry.id.biz != biz || biz.empty()) continue;
    if (since > 0 && entry.saved_at < since) continue;
    const auto known = states.find(entry.id.Key());
    const CommentsState state = known == states.end() ? CommentsState::kUnknown : known->second;
    if (!CommentsMayCome(state)) continue;
    // An article the record keeps under several identities has one file.
    if (!files.insert(FoldForCompare(entry.file_name)).second) continue;
    wanted.push_back(CommentsWanted{entry, state});
  }
  std::stable_sort(wanted.begin(), wanted.end(), [](const CommentsWanted& a, const CommentsWanted& b) {
    return a.entry.publish_time > b.entry.publish_time;
  });
  return wanted;
}

bool FillComments(const Options& options, SaveFolder& folder, RunStatus& status) {
  status.ModeStarted(ModeNote::kFillComments);
  if (folder.record == nullptr) {
    status.CommentsNeedRecord();
    return false;
  }
  const LinkSession link = SessionOfLink(options.Url, status);
  if (link.session.token.empty() || link.biz.empty()) {
    status.CommentsNeedSession();
    return false;
  }
  status.SessionToken(link.session.token);
  const std::int64_t started = static_cast<std::int64_t>(std::time(nullptr));
  std::int64_t since = 0;
  if (options.Update) {
    std::optional<AccountProgress> last;
    if (folder.record->GetProgress(CommentsProgressKey(link.biz), &last).ok() && last.has_value()) {
      since = last->updated_at;
    }
  }
  // Only this account's entries are kept of the record's rows: the others
  // want nothing of this session.
  std::vector<RecordEntry> entries;
  std::vector<CommentsEntry> comments;
  if (const Status read = folder.record->EachEntry([&](RecordEntry&& entry) {
        if (entry.id.biz == link.biz) entries.push_back(std::move(entry));
      });
      !read.ok()) {
    status.FolderNotice(read);
    return false;
  }
  if (const Status read = folder.record->Comments(&comments); !read.ok()) {
    status.FolderNotice(read);
    return false;
  }
  const std::vector<CommentsWanted> wanted = ArticlesWantingComments(entries, comments, link.biz, since);
  // The files keep their times: each is written back with the time it has.
  std::vector<platform::FolderEntry> listed;
  std::string error;
  platform::ListFolder(folder.path, &listed, &error);
  std::unordered_map<std::string, std::int64_t> times;
  for (const platform::FolderEntry& entry : listed) {
    if (entry.is_file) times[entry.name] = entry.modified;
  }

  status.CommentsFillStarted(wanted.size());
  CommentsFillCounts counts;
  bool stopped = false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const RecordEntry& entry = wanted[i].entry;
    if (stopped) {
      ++counts.left;
      continue;
    }
    const auto time = times.find(entry.file_name);
    std::string page;
    if (time == times.end() || !platform::ReadOwnFile(platform::InFolder(folder.path, entry.file_name), &page, &error)) {
      // A file deleted since: the next save brings it back, with comments
      // where a session comes with it.
      ++counts.failed;
      status.CommentsFilled(i + 1, wanted.size(), entry.title, CommentsState::kFailed, 0, "文件不在保存目录中");
      continue;
    }
    if (HasCommentBlock(page)) {
      ++counts.there;
      Keep(folder, entry.id, CommentsState::kSaved, CommentsInBlock(page));
      continue;
    }
    const std::string thread = ReadCommentId(page);
    const ArticleId owner = ThreadOwner(entry, page);
    if (thread.empty() || thread == "0" || !owner.short_url.empty()) {
      ++counts.closed;
      Keep(folder, entry.id, CommentsState::kClosed, 0);
      status.CommentsFilled(i + 1, wanted.size(), entry.title, CommentsState::kClosed, 0, "");
      continue;
    }
    ++counts.asked;
    RenderedComments rendered = FetchCommentBlock(owner, thread, link.session);
    if (rendered.state == CommentsState::kExpired || rendered.state == CommentsState::kLimited) {
      Keep(folder, entry.id, rendered.state, 0);
      ++counts.left;
      status.CommentsFillStopped(rendered.state, rendered.result.reason);
      stopped = true;
      continue;
    }
    if (!rendered.result.ok()) {
      ++counts.failed;
      Keep(folder, entry.id, CommentsState::kFailed, 0);
      status.CommentsFilled(i + 1, wanted.size(), entry.title, CommentsState::kFailed, 0, rendered.result.reason);
      continue;
    }
    const std::size_t at = SavedCommentsPlace(page);
    const std::string_view text(page);
    const std::string_view pieces[] = {text.substr(0, at), rendered.html, text.substr(at)};
    if (!platform::SaveNewFile(folder.path, entry.file_name, TempName(entry.file_name, folder.run_id), pieces,
                               time->second, &error)) {
      ++counts.failed;
      status.CommentsFilled(i + 1, wanted.size(), entry.title, CommentsState::kFailed, 0, error);
      continue;
    }
    Keep(folder, entry.id, rendered.state, rendered.count);
    if (rendered.state == CommentsState::kSaved) {
      ++counts.filled;
      counts.comments += rendered.count;
    } else {
      ++counts.none_elected;
    }
    status.CommentsFilled(i + 1, wanted.size(), entry.title, rendered.state, rendered.count, "");
  }
  status.CommentsFillEnded(counts);
  // The index shows each article's comments state (written only where it changed).
  RefreshIndex(folder, status);
  const bool whole = counts.left == 0 && counts.failed == 0;
  // Update mode asks next time only for what is saved after a -c that left
  // nothing behind.
  if (whole) folder.record->PutProgress(AccountProgress{CommentsProgressKey(link.biz), 0, true, started});
  return whole;
}

}  // namespace work
