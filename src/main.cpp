// Tolvane: saves the articles of a WeChat official account, or one article,
// as HTML files that open offline, with their selected reader comments.
#include <cstdlib>
#include <exception>
#include <new>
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
#include "model/records.h"
#include "folder/article_save.h"
#include "ui/console_status.h"

namespace {

// The exit status of a run that ran out of memory: not a whole run.
constexpr int kOutOfMemoryStatus = 1;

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
  work::ConsoleStatus status(options.LinkFile.empty() && !options.Whole &&
                             work::ClassifyLink(options.Url) == work::LinkKind::kArticle);
  const bool whole = work::Collect(options, status);
  if (options.Donate) ClosingPrompt();
  // A scheduled run tells a failed night from a good one by the status.
  return whole ? 0 : 1;
}

// Memory ran out: said in words made beforehand, and the run ends at once,
// as a kill would end it. Every file is written to a temporary name and
// renamed whole, and the record keeps its log, so the folder stays as after
// a kill: the next run cleans up and goes on.
[[noreturn]] void OutOfMemory() {
  platform::Print(work::kOutOfMemoryText);
  std::_Exit(kOutOfMemoryStatus);
}

// Out of memory on any thread (a worker's allocation fails where no one
// catches it): the same words and end, not an abort's.
[[noreturn]] void Terminated() {
  if (const std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
      OutOfMemory();
    } catch (...) {
    }
  }
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(Terminated);
  platform::MemoryInit();
  platform::ConsoleInit();
  platform::HttpGlobalInit();
  int status = 0;
  try {
    status = Run(platform::ProgramArguments(argc, argv));
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
  platform::HttpGlobalCleanup();
  return status;
}
