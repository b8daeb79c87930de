// Tolvane: saves the articles of a WeChat official account, or one article,
// as HTML files that open offline, with their selected reader comments.
#include <string>
#include <vector>

#include "ui/dialogue.h"
#include "os/console.h"
#include "os/files.h"
#include "net/http_client.h"
#include "os/launch.h"
#include "os/memory.h"
#include "os/paths.h"
#include "settings.h"
#include "run/run.h"
#include "run/records.h"
#include "article/article_save.h"
#include "ui/console_status.h"

namespace {

void ClosingPrompt() {
  platform::Print(dialogue::ClosingText());
  platform::WaitForKey();
  platform::OpenAddress(settings::kDonationImage);
}

int Run(const std::vector<std::string>& args) {
  platform::Print(dialogue::BannerText());
  work::Options options;
  if (args.size() <= 1) {
    platform::Print(dialogue::HelpText());
    std::string line;
    if (platform::ReadLine(&line)) options.Url = dialogue::PromptWord(line);
    // The failure list's path typed (or dragged) at the prompt is a -f: the
    // one way a double-click user retries the failures.
    std::int64_t seconds = 0;
    if (options.Url.find("http") == std::string::npos && !options.Url.empty() &&
        platform::FileModTime(options.Url, &seconds)) {
      options.LinkFile = options.Url;
      options.Url.clear();
    }
  }
  const dialogue::ScanOutcome scanned = dialogue::ScanArguments(args, options);
  // Before the folder is made: a folder named with what cmd's \" swallowed.
  if (scanned == dialogue::ScanOutcome::kPathHoldsQuote) {
    platform::Print(dialogue::kPathQuoteText);
    return 0;
  }
  // The folder with its parents, once the arguments are read.
  if (!options.Path.empty() && !platform::MakeFolders(options.Path)) {
    platform::Print(dialogue::kFolderFailedText);
    return 0;
  }
  switch (scanned) {
    case dialogue::ScanOutcome::kBadThreads:
      platform::Print(dialogue::kBadThreadsText);
      return 0;
    case dialogue::ScanOutcome::kLinkCut:
      platform::Print(dialogue::LinkCutText(options.Url));
      return 0;
    case dialogue::ScanOutcome::kPathHoldsQuote:
    case dialogue::ScanOutcome::kGoOn:
      break;
  }
  // The folder named in full: without -p "the current folder" is wherever the
  // console (or the zip a double-click ran the exe from) happened to be.
  const std::string folder = platform::AbsoluteFolder(options.Path);
  platform::Print(dialogue::SummaryText(options, folder));
  if (platform::InTemporaryFolder(folder)) platform::Print(dialogue::kTemporaryFolderText);
  work::ConsoleStatus status(options.LinkFile.empty() && work::ClassifyLink(options.Url) == work::LinkKind::kArticle);
  const bool whole = work::Collect(options, status);
  if (options.Donate) ClosingPrompt();
  // A scheduled run tells a failed night from a good one by the status.
  return whole ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  platform::MemoryInit();
  platform::ConsoleInit();
  platform::HttpGlobalInit();
  const int status = Run(platform::ProgramArguments(argc, argv));
  platform::HttpGlobalCleanup();
  return status;
}
