// The records that pass between the parts of a run: the run's settings and
// session state (Options), one article to save (Article) and the session
// cookies. The vocabulary every stage shares: it includes nothing above it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "model/title.h"

namespace work {

// Signed word: 64 bits in the x86-64 build, 32 bits in the x86 build.
using SignedWord = std::intptr_t;
#if defined(__x86_64__) || defined(_M_X64)
static_assert(sizeof(SignedWord) == 8, "the x86-64 build counts in 64 bits");
#elif defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(SignedWord) == 4, "the x86 build counts in 32 bits");
#endif

// What the user asked for: the options and the link of the command line.
struct Options {
  SignedWord Number = -1;     // articles to save in account mode; negative: all
  std::string Path;           // folder prefix of every saved file, "" or ending in "/"
  SignedWord Offset = 0;      // message-list position where collection starts
  bool Original = true;       // only the account's original articles
  std::string Url;            // the link the user gave
  bool Donate = true;         // show the closing prompt
  SignedWord Threads = 10;    // downloads that may run at once
  bool Pictures = false;      // -i: keep every picture beside its article
  bool Update = false;        // -u: stop paging at the first page already saved
  std::string LinkFile;       // -f: a file of article links to save
  bool FillComments = false;  // -c: add the comments saved articles lack, with the link's session
  bool Whole = false;         // -a: the whole account, gathered from its pages
  bool WaitOnLimit = false;   // -w: after a verification stop, wait and go on (-a, -u over a folder)
};

struct Article {
  Title title;             // empty while not known
  std::string Url;         // address of the article page, as the listing gave it
  // The page's own address (its og:url), when a page fetched for its title
  // told one: who the article is, whichever address (short, album) led to it.
  std::string PageAddress;
  std::int64_t Date = 0;   // publish time, seconds since 1970-01-01 UTC
  std::string Comment_id;  // comment thread id, filled by the saver's own copy
  // What the list told of it besides, for the folder record (empty when
  // unknown, as in single-article mode).
  std::string Digest;
  std::string Cover;       // cover picture address
  std::string Account;     // the account's name
  std::string Album;       // the album (合集) it was listed from, "" when not known
  bool Original = false;   // the list marks it as the account's own work
};

// Cookie name to value, captured once from the page the user's link names.
using Cookies = std::map<std::string, std::string>;

// What a run captured of the platform's session: the page token the comment
// request needs and the cookies. The run's own comes from the page the
// user's link names; an article of a link list or a single link brings its
// own from its page.
struct Session {
  std::string token;
  Cookies cookies;
};

}  // namespace work
