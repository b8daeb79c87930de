// Article links out of whatever a reader has that holds them: a plain list
// (one link a line), an RSS 2.0 or Atom feed, a JSON export of any shape (a
// JSON Feed too), a CSV list (as Excel writes it), or a saved web page; and
// the feed addresses of an OPML list of feeds.
//
// Links are recognised wherever they stand (`https?://mp.weixin.qq.com/s?…`
// with __biz, mid and idx, or a short `/s/<id>`), written with "&amp;" or
// "\/" escapes or not, with or without a fragment; they come out as plain
// https addresses without their fragment, in source order, each article once
// (by its identity, folder/folder_record.h IdOfAddress). A title and a
// publish time travel with a link where the source gives them. A short
// link's id written with "~" (as some feed services print it) reads as the
// platform's "_".
//
// Every reader takes time in proportion to the text and memory within a
// small multiple of it, whatever the text holds: JSON is read as it streams
// (no tree) and nesting past settings::kMostSourceDepth is skipped, a tag
// ends at the next '<' or after settings::kMostTagBytes, a source gives at
// most settings::kMostSourceLinks links, and what is left out is counted.
//
// Pure functions of the text: no state, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace work {

enum class SourceKind { kPlain, kRss, kAtom, kJson, kCsv, kHtml, kOpml };

struct SourceLink {
  std::string url;
  std::string title;      // "" when the source gives none
  std::int64_t date = 0;  // seconds since 1970 UTC; 0 when the source gives none
  bool has_title() const { return !title.empty(); }
  bool has_date() const { return date > 0; }
};

struct LinkSource {
  SourceKind kind = SourceKind::kPlain;
  std::vector<SourceLink> links;
  // Plain lists: the first lines that hold no article link (1-based number,
  // text), at most settings::kNamedSkippedLines of them, to be named one by
  // one; `rejected_count` counts them all.
  std::vector<std::pair<std::size_t, std::string>> rejected;
  std::size_t rejected_count = 0;
  // Other sources: how many of their items (feed items, JSON records with a
  // title, CSV rows, links of a page) hold no article link, and the hosts
  // those items link to instead (a feed service's own pages, say), in the
  // order first met, with how many items each: at most
  // settings::kMostNamedHosts hosts.
  std::size_t items_without_link = 0;
  std::vector<std::pair<std::string, std::size_t>> item_hosts;
  // JSON: how many arrays or objects stood deeper than
  // settings::kMostSourceDepth and were skipped with all they held.
  std::size_t too_deep = 0;
  // How many article links past settings::kMostSourceLinks were left out.
  std::size_t links_left_out = 0;
  // OPML: the feeds it lists (each `xmlUrl` that is a web address), in
  // order, each once, at most settings::kMostListedFeeds; how many more it
  // listed. The feeds are read as sources of their own.
  std::vector<std::string> feeds;
  std::size_t feeds_left_out = 0;
};

// Tells the kind of `text` by its shape and reads its links. A text that is
// none of the structured kinds is a plain list, read as
// listing/link_list.h ReadLinkList reads it.
LinkSource ReadLinkSource(std::string_view text);

// Adds the links of `more` to `links`, each article once: a later mention
// brings the title or time an earlier one lacked. At most
// settings::kMostSourceLinks in all; returns how many were left out.
std::size_t MergeSourceLinks(std::vector<SourceLink>* links, const std::vector<SourceLink>& more);

// The article links in a piece of text, in order, as described above (not
// yet de-duplicated). Exposed for the tests and the homepage reader.
std::vector<std::string> ArticleLinksIn(std::string_view text);

// A source's time as seconds since 1970 UTC: RFC 822 (`Sat, 19 Dec 2026
// 08:00:00 +0800`, `GMT`), ISO 8601 (`2026-12-19T08:00:00Z`, `+08:00`, or
// with a space and no zone: then China time), or whole seconds (a number of
// 13 digits is read as milliseconds). 0 when unreadable.
std::int64_t ReadSourceTime(std::string_view text);

// Whether -f names a web address (http or https) rather than a file.
bool IsSourceAddress(std::string_view text);

// The address a source is fetched from: "http://" taken as "https://", no
// fragment, and none of the parameters of a reader's session
// (base/address.h IsSecretParameter); the address's own parameters (a feed
// service's access token, say) stay, as they are for that host.
std::string SourceAddressForFetch(std::string_view url);

// The identity key of an article link (the one place that reads it, so the
// record's reader can be swapped in one spot).
std::string ArticleKey(std::string_view url);

}  // namespace work
