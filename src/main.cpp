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
    if (platform::ReadLine(&line)) options.Url = dialogue::FirstWord(line);
  }
  const dialogue::ScanOutcome scanned = dialogue::ScanArguments(args, options);
  // The folder with its parents, once the arguments are read.
  if (!options.Path.empty() && !platform::MakeFolders(options.Path)) {
    platform::Print(dialogue::kFolderFailedText);
    return 0;
  }
  switch (scanned) {
    case dialogue::ScanOutcome::kBadThreads:
      platform::Print(dialogue::kBadThreadsText);
      return 0;
    case dialogue::ScanOutcome::kGoOn:
      break;
  }
  platform::Print(dialogue::SummaryText(options));
  work::ConsoleStatus status(options.LinkFile.empty() && !options.Whole &&
                             work::ClassifyLink(options.Url) == work::LinkKind::kArticle);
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
