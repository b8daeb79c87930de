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
  work::MainConf conf;
  if (args.size() <= 1) {
    platform::Print(dialogue::HelpText());
    std::string line;
    if (platform::ReadLine(&line)) conf.Url = dialogue::FirstWord(line);
  }
  const dialogue::ScanOutcome scanned = dialogue::ScanArguments(args, conf);
  // The folder with its parents, once the arguments are read.
  if (!conf.Path.empty() && !platform::MakeFolders(conf.Path)) {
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
  platform::Print(dialogue::SummaryText(conf));
  work::ConsoleStatus status(conf.LinkFile.empty() && work::ClassifyLink(conf.Url) == work::LinkKind::kArticle);
  const bool whole = work::Collect(conf, status);
  if (conf.Donate) ClosingPrompt();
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
