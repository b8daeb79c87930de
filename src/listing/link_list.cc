#include "listing/link_list.h"

#include <ctime>

#include "os/console.h"
#include "os/files.h"
#include "run/run.h"
#include "folder/file_name.h"
#include "base/address.h"

namespace work {

namespace {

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
    } else {
      list.rejected.emplace_back(number, std::string(line));
    }
  }
  return list;
}

std::string FailureListText(const std::vector<std::string>& links) {
  std::string text = "# Tolvane 上次运行中下载失败的文章，每行一个链接\n";
  for (const std::string& link : links) text += AddressWithoutSecrets(link) + "\n";
  return text;
}

void KeepFailureList(const MainConf& conf, const std::string& folder, const std::vector<std::string>& failed_links) {
  const std::string name(kFailureListName);
  const std::string path = platform::InFolder(folder, name);
  if (failed_links.empty()) {
    platform::RemoveFile(path);
    return;
  }
  const std::string text = FailureListText(failed_links);
  const std::string_view pieces[] = {text};
  std::string error;
  if (!platform::SaveNewFile(folder, name, TempName(name, NewRunId()), pieces,
                             static_cast<std::int64_t>(std::time(nullptr)), &error)) {
    platform::Print("失败文章列表写入失败：" + error + "\n");
    return;
  }
  std::string command = "Tolvane -f \"" + path + "\"";
  if (!conf.Path.empty()) command += " -p \"" + conf.Path + "\"";
  if (conf.Pictures) command += " -i";
  platform::Print("再次下载失败的文章：" + command + "\n");
}

}  // namespace work
