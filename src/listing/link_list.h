// Lists of article links: the -f file a user gives (one link a line), and
// the list of a run's failed articles that the run leaves in the folder, so
// that "retry only the failures" is one command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "run/records.h"

namespace work {

// The file a run with failures leaves in its folder (replaced every run,
// removed when nothing failed). Its name never ends in ".html".
inline constexpr std::string_view kFailureListName = "失败的文章.txt";

struct LinkList {
  std::vector<std::string> links;  // in file order, "http://" taken as "https://"
  // Lines that hold no article link: their 1-based number and text.
  std::vector<std::pair<std::size_t, std::string>> rejected;
};

// Reads the lines of a link file: blank lines and lines starting with "#"
// are skipped, white space around a link is dropped, a byte-order mark and
// CR line ends are fine. A line counts when it is an article link (the
// single-article mode's test).
LinkList ReadLinkList(std::string_view text);

// The text of a failure list: a comment line, then one link a line. The
// links lose their key and pass_ticket: the file stays in the folder.
std::string FailureListText(const std::vector<std::string>& links);

// Writes (or, with no failures, removes) the folder's failure list, and
// tells the command that retries them. Main thread, after the downloads.
void KeepFailureList(const MainConf& conf, const std::string& folder, const std::vector<std::string>& failed_links);

}  // namespace work
