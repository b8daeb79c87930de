// What a saved article becomes: its file name, the rewrites that make its
// page show offline, the comment request's address and the comments' place.
#pragma once

#include <string>
#include <string_view>

namespace work {

// The title with each of / \ : * ? | turned into "_" and " < > removed.
std::string CleanTitle(std::string_view title);

// The article address without its key and pass_ticket query parameters,
// for the account-name link of a saved page.
std::string AddressWithoutSecrets(std::string_view url);

// The eight rewrites of a saved page, in order. `article_url` is the
// article's own address, the target of the account-name link.
std::string RewritePage(std::string page, std::string_view article_url);

// The address of the comment request.
std::string CommentAddress(std::string_view biz, std::string_view mid, std::string_view idx,
                           std::string_view comment_id, std::string_view token);

// Puts `fragment` right before the page's like-toast element; a page without
// it gets none.
void InsertComments(std::string* page, std::string_view fragment);

}  // namespace work
