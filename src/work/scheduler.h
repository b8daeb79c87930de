// The downloads of account mode: one task per collected article, at most
// `Threads` of them working at once, a progress line per started article.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "work/data_structure.h"

namespace work {

// Returns once every started download has ended.
void Download(const std::vector<Article>& articles, const MainConf& conf, const Cookies& cookies);

// The progress line of the `cnt`-th of `article_count` started articles.
std::string ProgressLine(std::size_t cnt, std::size_t article_count, std::string_view name);

}  // namespace work
