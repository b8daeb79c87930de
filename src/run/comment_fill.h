// -c: adds the selected comments to the saved articles of one account that
// lack them (saved from an album, a homepage or a feed, which give no
// session, or when the session had expired), in place: the page keeps its
// name, its bytes and its file time, and gains the comment block where a
// save with a session would have put it.
//
// The session comes from the link the user gives (a history link, or an
// article link that carries `key`); the comment thread of each article is
// read from its saved page, so each article costs one comment request and
// no page request. Articles whose comments are in the page already, or
// whose state the record keeps as none elected or closed, are not asked
// for. A session refused part way, or the platform's check pages, stop the
// run: what was filled stays, the rest is left for the next -c.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "article/comments.h"
#include "folder/folder_record.h"
#include "folder/save_folder.h"
#include "model/records.h"
#include "model/status.h"

namespace work {

// One saved article that may gain its comments.
struct CommentsWanted {
  RecordEntry entry;
  CommentsState state = CommentsState::kUnknown;  // as the record keeps it
};

// The saved articles of account `biz` whose comments may still come
// (CommentsMayCome), in the order of the record's entries, newest first by
// publish time; each file once. With `since` above 0, only those saved at
// or after it (update mode: since the last complete -c).
std::vector<CommentsWanted> ArticlesWantingComments(const std::vector<RecordEntry>& entries,
                                                    const std::vector<CommentsEntry>& comments,
                                                    std::string_view biz, std::int64_t since);

// What a -c run came to, for its closing line.
struct CommentsFillCounts {
  std::size_t asked = 0;          // articles whose comments were asked for
  std::size_t filled = 0;         // gained a block with comments
  std::size_t comments = 0;       // comments these show in all
  std::size_t none_elected = 0;   // gained the empty block: the platform elected none
  std::size_t closed = 0;         // their page names no comment thread
  std::size_t there = 0;          // showed their comments already: not asked
  std::size_t failed = 0;         // asked, and the answer failed or the file could not be written
  std::size_t left = 0;           // not asked: the run stopped before them
};

// The record's key of the time the last -c of account `biz` left nothing
// behind.
std::string CommentsProgressKey(std::string_view biz);

// Runs -c for `options.Url` in the opened folder. False when any article of
// the account is left without the comments it may still get, or the link
// gives no session; true when none is left.
bool FillComments(const Options& options, SaveFolder& folder, RunStatus& status);

}  // namespace work
