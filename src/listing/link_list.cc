#include "listing/link_list.h"

#include <ctime>
#include <set>

#include "os/files.h"
#include "listing/link_kind.h"
#include "folder/file_name.h"
#include "folder/folder_record.h"
#include "folder/save_folder.h"
#include "article/page_rewrite.h"
#include "settings.h"

namespace work {

namespace {

// The first words of every failure list this program writes (and wrote).
constexpr std::string_view kFailureListMarker = "# Tolvane";

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

LinkList ReadLinkList(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  LinkList list;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    std::string link(line);
    if (link.compare(0, 7, "http://") == 0) link.replace(0, 7, "https://");
    if (link.compare(0, 8, "https://") == 0 && ClassifyLink(link) == LinkKind::kArticle) {
      list.links.push_back(std::move(link));
    } else if (++list.rejected_count <= settings::kNamedSkippedLines) {
      // Only the first are named: a list of a million stray lines must not
      // be held (nor shown) whole.
      list.rejected.emplace_back(number, std::string(line));
    }
  }
  return list;
}

std::string FailureListText(const std::vector<std::string>& links) {
  std::string text = std::string(kFailureListMarker) + " 尚未保存的文章（下载失败、未开始或遇到验证页面），每行一个链接；文章保存后会自动移出本列表\n";
  // The file stays on disk, so session parameters are taken out before a link is written.
  for (const std::string& link : links) text += AddressWithoutSecrets(link) + "\n";
  return text;
}

bool IsOurFailureList(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  return text.substr(0, kFailureListMarker.size()) == kFailureListMarker;
}

std::vector<std::string> NextFailureList(const std::vector<std::string>& before,
                                         const std::vector<std::string>& settled,
                                         const std::vector<std::string>& unsaved) {
  // Only the links the list held are looked up among the settled ones: a
  // run of thousands keeps no set of them all.
  std::set<std::string> done;
  if (!before.empty()) {
    std::set<std::string> held;
    for (const std::string& link : before) held.insert(IdOfAddress(link).Key());
    for (const std::string& link : settled) {
      std::string key = IdOfAddress(link).Key();
      if (held.count(key) > 0) done.insert(std::move(key));
    }
  }
  std::set<std::string> listed;
  std::vector<std::string> next;
  for (const std::vector<std::string>* links : {&before, &unsaved}) {
    for (const std::string& link : *links) {
      const std::string key = IdOfAddress(link).Key();
      // A link unsaved this run stays even if another form of it was saved:
      // it is listed only when this run did not settle it.
      if (links == &before && done.count(key) > 0) continue;
      if (!listed.insert(key).second) continue;
      next.push_back(link);
    }
  }
  return next;
}

static_assert(kFailureListName == kFailureListFileName, "the folder's clean-up knows the list's temporary files");

void KeepFailureList(const Options& options, const std::string& folder, const std::vector<std::string>& settled,
                     const std::vector<std::string>& unsaved, RunStatus& status) {
  const std::string name(kFailureListName);
  const std::string path = platform::InFolder(folder, name);
  std::string text, error;
  std::vector<std::string> before;
  // A link, a named pipe or anything but a regular file there is not ours
  // either: neither read (nor waited for) nor replaced.
  const platform::OwnRead read = platform::ReadOwn(path, &text, &error);
  const bool exists = read == platform::OwnRead::kRead;
  if (exists || read == platform::OwnRead::kNotFile) {
    if (!exists || !IsOurFailureList(text)) {
      if (!unsaved.empty()) {
        status.FailureListNotOurs(name);
      }
      return;
    }
    before = ReadLinkList(text).links;
  }
  const std::vector<std::string> next = NextFailureList(before, settled, unsaved);
  if (next.empty()) {
    if (exists) platform::RemoveFile(path);
    return;
  }
  if (next != before || !exists) {
    const std::string new_text = FailureListText(next);
    const std::string_view pieces[] = {new_text};
    if (!platform::SaveNewFile(folder, name, TempName(name, NewRunId()), pieces,
                               static_cast<std::int64_t>(std::time(nullptr)), &error)) {
      status.FailureListWriteFailed(error);
      return;
    }
  }
  if (unsaved.empty()) return;
  std::vector<std::string> arguments = {"-f", path};
  if (!options.Path.empty()) arguments.insert(arguments.end(), {"-p", options.Path});
  if (options.Pictures) arguments.push_back("-i");
  status.RetryCommand(arguments);
}

}  // namespace work
