// Lists of article links: the -f file a user gives (one link a line), and
// the list of a run's failed articles that the run leaves in the folder, so
// that "retry only the failures" is one command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"
#include "model/status.h"

namespace work {

// The folder's list of articles not yet saved. Its name never ends in ".html".
inline constexpr std::string_view kFailureListName = "失败的文章.txt";

struct LinkList {
  std::vector<std::string> links;  // in file order, "http://" taken as "https://"
  // The first lines that hold no article link (at most
  // settings::kNamedSkippedLines): their 1-based number and text; and how
  // many such lines the text held in all.
  std::vector<std::pair<std::size_t, std::string>> rejected;
  std::size_t rejected_count = 0;
};

// Reads the lines of a link file: blank lines and lines starting with "#"
// are skipped, white space around a link is dropped, a byte-order mark and
// CR line ends are fine. A line counts when it is an article link (the
// single-article mode's test).
LinkList ReadLinkList(std::string_view text);

// The text of a failure list: our marker line, then one link a line. The
// links lose their key and pass_ticket: the file stays in the folder.
std::string FailureListText(const std::vector<std::string>& links);

// Whether a failure list's text is the program's own (it starts with the
// marker line this or an earlier version wrote); a user's file is not.
bool IsOurFailureList(std::string_view text);

// The failure list after a run: the links it held but those whose article
// this run settled (saved, found there already, or a notice), then this
// run's unsaved links (failed, not started, stopped by verification) that
// it lacks. Articles are told apart by identity (IdOfAddress), so a link
// given in another form still matches; each article is listed once.
std::vector<std::string> NextFailureList(const std::vector<std::string>& before,
                                         const std::vector<std::string>& settled,
                                         const std::vector<std::string>& unsaved);

// Keeps the folder's failure list: reads what it holds, writes it anew with
// NextFailureList (removed when nothing is left, untouched when nothing
// changed) and tells the command that retries it. A file of that name that
// is not ours is told once and left alone. Main thread, after the downloads.
void KeepFailureList(const Options& options, const std::string& folder, const std::vector<std::string>& settled,
                     const std::vector<std::string>& unsaved, RunStatus& status);

}  // namespace work
