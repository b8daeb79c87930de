// Values of our own choosing that the program shows, links or talks to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace settings {

// Host of the platform's web endpoints (header set, comment endpoint, help example).
inline constexpr const char* kPlatformHost = "mp.weixin.qq.com";

// Shown in the banner.
inline constexpr const char* kReleasePage = "https://github.com/tolvane/Tolvane/releases";

// Help line 7: where the guide video on getting a link lives.
inline constexpr const char* kGuideVideoSite = "哔哩哔哩";
inline constexpr const char* kGuideVideo = "https://www.bilibili.com/video/BV1Tolvane01";

// Opened by the closing prompt.
inline constexpr const char* kDonationImage = "https://tolvane.github.io/donate.png";

}  // namespace settings

namespace settings {

// Bounds on one request, far past anything the platform really sends, so a
// broken or hostile answer ends as a failed request instead of filling memory
// or hanging the run. An article page: its size as sent and as unpacked, and
// its whole transfer time.
inline constexpr std::int64_t kMostPageBytes = std::int64_t{256} * 1024 * 1024;
inline constexpr long kMostPageSeconds = 30 * 60;
// Whole-account mode (-a) may ask for thousands of article pages: after a
// first burst (what an ordinary run of album mode asks at once), one new
// article request every 1.5 s — a reader going through an account quickly —
// for the whole walk, within -t. The other modes keep their concurrency.
inline constexpr std::size_t kWalkArticleBurst = 30;
inline constexpr long kWalkArticleSpacingMilliseconds = 1500;
// -w: after a verification stop the walk waits and goes on: first this long,
// then twice as long each time, each wait at most the longest, all waits
// together at most the last (the platform lifts its limit within hours).
inline constexpr long kLimitFirstWaitSeconds = 15 * 60;
inline constexpr long kLimitLongestWaitSeconds = 3 * 60 * 60;
inline constexpr long kLimitAllWaitsSeconds = 24 * 60 * 60;
// A message-list, album or comment answer.
inline constexpr std::int64_t kMostListBytes = std::int64_t{64} * 1024 * 1024;
inline constexpr long kMostListSeconds = 5 * 60;
// Every transfer, pages, lists and pictures alike: one that moves fewer than
// this many bytes in this many seconds (nothing at all, or a drip) is given
// up, so no run waits on it until its whole-time bound.
inline constexpr std::int64_t kSlowestTransferBytes = 1024;
inline constexpr long kSlowestTransferSeconds = 2 * 60;

// Pictures kept beside a saved article (-i). One picture: its size as sent
// and as unpacked, and its whole transfer time; the tries it gets, and how
// many of one article's come at once.
inline constexpr std::int64_t kMostPictureBytes = std::int64_t{64} * 1024 * 1024;
inline constexpr long kMostPictureSeconds = 5 * 60;
inline constexpr int kPictureTries = 3;
inline constexpr int kPicturesAtOnce = 6;
// All articles' pictures together: this many for each download worker (-t),
// at least kPicturesAtOnce, in flight at once over one shared set of
// connections.
inline constexpr int kPicturesAtOncePerWorker = 1;
// One article's pictures written and not yet flushed and renamed into place,
// at most: flushed together they share the file system's commits, and each
// holds a descriptor until then. All workers' together stay within the second
// (a process may hold 1,024 descriptors by default on Linux); with many
// workers each holds fewer, and at least one.
inline constexpr std::size_t kMostUnsettledPictures = 16;
inline constexpr std::size_t kMostUnsettledPicturesInAll = 256;
// All pictures of one article together: their bytes and their whole time.
// Past either, the rest keep their remote addresses (a later -i run completes
// them), so one article's pictures never hold a worker for hours.
inline constexpr std::int64_t kMostArticlePictureBytes = std::int64_t{1024} * 1024 * 1024;
inline constexpr long kMostArticlePictureSeconds = 20 * 60;

// A list of links (-f): how many of its lines that are no article link are
// named one by one (the rest are counted), and how many hosts its items
// without an article link are named by.
inline constexpr std::size_t kNamedSkippedLines = 5;
inline constexpr std::size_t kMostNamedHosts = 3;
// What one source (a file, an address, each feed of an OPML list) may hold,
// far past any real export, so that a hostile one ends as a told cut instead
// of a crash, a hang or all the memory: JSON nesting levels read, the bytes
// of one tag, the fields of one CSV row, the article links kept.
inline constexpr std::size_t kMostSourceDepth = 100;
inline constexpr std::size_t kMostTagBytes = 64 * 1024;
inline constexpr std::size_t kMostCsvFields = 256;
inline constexpr std::size_t kMostSourceLinks = 200000;
// The feeds of one OPML list that are read (each is a request to its host).
inline constexpr std::size_t kMostListedFeeds = 1000;
// The folder's index (目录.htm): the characters of a digest a row shows
// (about three lines at the page's width; the CSV keeps the whole digest).
inline constexpr std::size_t kIndexDigestCharacters = 120;
// The rows whose covers the index page names at once; the later ones get
// theirs as their month nears the window.
inline constexpr std::size_t kIndexCoversAtOnce = 100;
// Locks that take turns for the creations and renames of files, one folder
// on one of them (platform::NamesLockOf): enough that the pictures' folders
// of ten workers seldom share one.
inline constexpr std::size_t kFolderNameLocks = 64;
// A rename into place that another program (a virus scanner, a sync client)
// refuses for a moment (Windows: a sharing violation) is tried this many
// times in all, the first wait this long and each next one twice the last.
inline constexpr int kRenameTries = 5;
inline constexpr unsigned long kRenameFirstWaitMilliseconds = 100;

// The folder record's page cache, in KiB (SQLite's own is 2,000).
inline constexpr int kRecordCacheKilobytes = 512;

}  // namespace settings
