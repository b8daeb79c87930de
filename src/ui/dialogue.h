// The console dialogue of the entry: banner, help, prompt, argument scan,
// configuration summary and closing prompt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"
#include "folder/article_save.h"

namespace dialogue {

std::string BannerText();
std::string HelpText();
std::string SummaryText(const work::Options& options);
std::string ClosingText();

// What the user is told of one article's outcome: every line of it, in the
// order its steps ran (empty when there is nothing to tell).
std::string OutcomeText(const work::SaveOutcome& outcome);

// An option's integer value: optional sign and decimal digits, anything else
// 0, clamped to the range of this build's signed word.
work::SignedWord ReadIntegerValue(std::string_view text);

// The first run of non-white-space characters of a typed line ("" if none);
// white space covers the ASCII controls, Unicode spaces and U+3000.
std::string FirstWord(std::string_view line);

// A -p value with "\" turned into "/" and a final "/" added unless empty.
std::string NormalisePath(std::string_view value);

enum class ScanOutcome { kGoOn, kBadThreads };

// Applies every argument after the program's own path to `options`. Pure: it
// touches nothing outside `options` (the folder is made after it). The link is
// the last argument holding "http" that is no option's value; each argument
// is tested for every option in its own turn, values too ("-n -O" also
// turns the original check off), as it always has been.
ScanOutcome ScanArguments(const std::vector<std::string>& args, work::Options& options);

inline constexpr const char* kFolderFailedText = "目录不存在且创建失败，请更换其他路径重试！\n";
inline constexpr const char* kBadThreadsText = "线程数（-t）至少为1，请更换后重试！\n";

}  // namespace dialogue
