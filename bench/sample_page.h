// Deterministic stand-ins for what one article brings: a page shaped like the
// platform's (head, article body with hundreds of lazy images, large inline
// scripts and styles, the markers the rewrites look for) and a comment
// response. Made in memory so the benchmark needs no fixture files.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// The two generations of pages the platform serves: the older one (around
// 2020) holds every marker the rewrites and searches look for; today's has
// none of the reward element, the like-toast element, the date script and the
// older comment id (it writes `var comment_id = '…'` and `var create_time`),
// so the searches for those run through the whole page.
enum class PageForm { kOlder, kToday };

// An article page of exactly `size` bytes (at least 64 KB). Every call with
// the same size and form gives the same bytes.
std::string MakeArticlePage(std::size_t size, PageForm form = PageForm::kOlder);

// The comment endpoint's answer: `comments` selected comments, every third
// with two replies, '&' escaped as \u0026 the way the platform sends it.
std::string MakeCommentResponse(int comments);

// The article's address as the message list gives it (after &amp; is undone).
std::string ArticleUrl();

// How often a pattern occurs in `text`, for the benchmark's counters.
std::size_t CountOf(const std::string& text, const std::string& pattern);

}  // namespace bench
