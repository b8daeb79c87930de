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
// `folder`: the absolute folder the articles go to (os/paths AbsoluteFolder).
std::string SummaryText(const work::Options& options, const std::string& folder);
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

// What a line typed at the prompt names: its first word, or, when the line
// starts with a quote a paste brings ("…", '…', “…”, ‘…’, 「…」, <…>), what
// stands inside it (a list file's path may hold spaces), white space around
// it dropped. A closing quote without its opening one is dropped too.
std::string PromptWord(std::string_view line);

// Whether `url`, a platform address with a query but no "&" in it, lost the
// rest of its query: cmd ends an unquoted argument at "&" (and runs the rest
// as a command), and every platform link with a query needs more than one
// parameter.
bool LinkCutAtAmpersand(std::string_view url);

// A -p value with "\" turned into "/" and a final "/" added unless empty.
std::string NormalisePath(std::string_view value);

enum class ScanOutcome { kGoOn, kBadThreads, kPathHoldsQuote, kLinkCut };

// Applies every argument after the program's own path to `options`. Pure: it
// touches nothing outside `options` (the folder is made after it). The link is
// the last argument holding "http" that is no option's value; each argument
// is tested for every option in its own turn, values too ("-n -O" also
// turns the original check off), as it always has been. A -p value holding
// '"' (cmd's -p "D:\文章\" makes the final \" a quote that swallows what
// follows) and a link cut at "&" are refused, each with its own words.
ScanOutcome ScanArguments(const std::vector<std::string>& args, work::Options& options);

inline constexpr const char* kFolderFailedText = "目录不存在且创建失败，请更换其他路径重试！\n";
inline constexpr const char* kBadThreadsText = "线程数（-t）至少为1，请更换后重试！\n";
inline constexpr const char* kPathQuoteText =
    "保存路径中含有引号：路径末尾的 \\\" 会被命令行当成引号，吞掉后面的参数。"
    "请去掉路径末尾的反斜杠（例如 -p \"D:\\文章\"）后重试！\n";
inline constexpr const char* kTemporaryFolderText =
    "注意：保存目录位于系统的临时文件夹中，Windows 会清理它，文章可能丢失。"
    "如果您是在压缩包里直接双击运行的，请先把程序解压到别处再运行，或用 -p 指定保存目录\n";
// What the user is told of a link cut at "&" (the part that arrived, masked).
std::string LinkCutText(std::string_view url);

}  // namespace dialogue
