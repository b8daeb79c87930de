// The user's arguments (NUL-separated in the input) into ScanArguments, and
// the same bytes as a typed line, an option value and a link.
//
// ScanArguments makes nothing; each call still runs inside a private
// temporary folder that is emptied afterwards (and an input whose -p value
// is absolute or climbs with ".." is skipped), so that a scan that made a
// folder again could not write outside it.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "ui/dialogue.h"
#include "model/records.h"
#include "base/address.h"
#include "base/mask.h"
#include "base/text.h"

namespace {

int home_folder = -1;  // where libFuzzer reads and writes its files
int sandbox = -1;
std::string sandbox_path;
std::vector<std::string> own_arguments;
std::vector<char*> own_argv;

void RemoveSandbox() {
  std::error_code ignored;
  std::filesystem::remove_all(sandbox_path, ignored);
}

bool StaysInside(std::string_view value) {
  const std::string path = dialogue::NormalisePath(value);
  if (path.starts_with("/")) return false;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (path.substr(start, slash - start) == "..") return false;
    start = slash + 1;
  }
  return true;
}

// The reference reading: sign, digits, clamped to the range of `bits`, so
// agreeing with it also keeps results in range.
std::int64_t NaiveDecimal(std::string_view text, int bits) {
  const __int128 most =
      bits >= 64 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int32_t>::max();
  const __int128 least = -most - 1;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  __int128 value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    if (value <= most + 1) value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  return static_cast<std::int64_t>(value < least ? least : value > most ? most : value);
}

void CheckDecimal(std::string_view text) {
  for (const int bits : {32, 64}) {
    FUZZ_CHECK(work::ReadSignedDecimal(text, bits) == NaiveDecimal(text, bits),
               "ReadSignedDecimal differs from the reference");
  }
  const work::SignedWord word = dialogue::ReadIntegerValue(text);
  FUZZ_CHECK(word == NaiveDecimal(text, static_cast<int>(sizeof(work::SignedWord) * 8)),
             "ReadIntegerValue out of step");
}

void CheckUrl(std::string_view url) {
  const std::string masked = work::MaskUrl(url);
  // Without a secret parameter (as the address reader reads its query:
  // names percent-decoded, "&amp;" a separator) there is nothing to change.
  if (work::SecretValues(url).empty()) FUZZ_CHECK(masked == url, "MaskUrl changed a link without secrets");
}

void CheckFirstWord(std::string_view line) {
  const std::string word = dialogue::FirstWord(line);
  FUZZ_CHECK(line.find(word) != std::string_view::npos, "first word is not part of the line");
  FUZZ_CHECK(word.find_first_of(" \t\n\v\f\r") == std::string::npos, "first word holds ASCII white space");
  FUZZ_CHECK(dialogue::FirstWord(word) == word, "first word of the first word differs");
  const std::string pasted = dialogue::PromptWord(line);
  FUZZ_CHECK(line.find(pasted) != std::string_view::npos, "prompt word is not part of the line");
}

}  // namespace

// Crash files must land beside the corpus, not in the temporary folder the
// crashing call ran in: give a relative (or missing) -artifact_prefix the
// starting folder.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  char start[4096];
  if (getcwd(start, sizeof start) == nullptr) std::abort();
  home_folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tolvane-arguments-XXXXXX";
  if (home_folder < 0 || mkdtemp(pattern.data()) == nullptr) std::abort();
  sandbox_path = pattern;
  sandbox = open(sandbox_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (sandbox < 0) std::abort();
  std::atexit(RemoveSandbox);

  bool has_prefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string argument = (*argv)[i];
    for (const std::string_view flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
      if (argument.starts_with(flag)) {
        if (flag == "-artifact_prefix=") has_prefix = true;
        if (argument.size() > flag.size() && argument[flag.size()] != '/') {
          argument = std::string(flag) + start + "/" + argument.substr(flag.size());
        }
      }
    }
    own_arguments.push_back(argument);
  }
  if (!has_prefix) own_arguments.push_back(std::string("-artifact_prefix=") + start + "/");
  for (std::string& argument : own_arguments) own_argv.push_back(argument.data());
  own_argv.push_back(nullptr);
  *argc = static_cast<int>(own_arguments.size());
  *argv = own_argv.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckFirstWord(input);
  CheckDecimal(input);
  CheckUrl(input);

  std::vector<std::string> args = {"prog"};
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    args.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  bool makes_folders = false;
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] != "-p") continue;
    if (!StaysInside(args[i + 1])) return -1;  // not kept in the corpus
    makes_folders = true;
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    CheckDecimal(args[i]);
    CheckUrl(args[i]);
  }

  work::Options options;
  if (makes_folders && fchdir(sandbox) != 0) std::abort();
  const dialogue::ScanOutcome outcome = dialogue::ScanArguments(args, options);
  if (makes_folders) {
    if (fchdir(home_folder) != 0) std::abort();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox_path, ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
  FUZZ_CHECK(options.Path.empty() || options.Path.ends_with("/"), "folder prefix without its final '/'");
  if (outcome == dialogue::ScanOutcome::kGoOn) FUZZ_CHECK(options.Threads >= 1, "went on with fewer than one thread");
  if (outcome == dialogue::ScanOutcome::kBadThreads) FUZZ_CHECK(options.Threads < 1, "refused a good thread count");
  dialogue::SummaryText(options, options.Path);
  return 0;
}
