// The pictures of a saved article kept beside it (-i): found on the page,
// fetched from their servers, written into the folder "<page stem>_files"
// next to the page, and the page pointed at them by relative address, so
// that the page and its folder show every picture with no network, wherever
// the pair is moved.
//
// What the saved page then holds:
// - each picture's address replaced by "<page stem>_files/<n>.<ext>",
//   percent-encoded (n: a running number in order of first appearance, ext:
//   from the picture's bytes, else its Content-Type);
// - the original address on the element, as data-tolvane-src="…" (srcset:
//   the whole original value as data-tolvane-srcset="…"), added once;
// - for the cover (og:image), the meta tag kept as it is and followed by
//   <link rel="tolvane-cover" href="local" data-tolvane-src="original">;
// - a picture that could not be fetched keeps its remote address (and gets
//   the original's attribute all the same), so a later run can tell from the
//   page alone which pictures are still missing.
//
// The pure functions may be called from any thread; SavePictures and
// CompleteSavedPictures from any number of download workers at once (they
// share no state), between platform::HttpGlobalInit and HttpGlobalCleanup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace work {

enum class PictureKind {
  kImage,       // <img src>
  kSrcset,      // one candidate of a srcset (img, source)
  kBackground,  // url(…) in an inline style attribute, in any spacing and quoting
  kSvgImage,    // <image href> or <image xlink:href>
  kCover,       // the og:image meta's content
  kCoverLink,   // the href of our own <link rel="tolvane-cover"> (a cover still remote)
};

// One occurrence of a picture's address on a page.
struct PictureRef {
  std::size_t at = 0;      // the address's bytes in the page, as written there
  std::size_t length = 0;
  std::string address;     // decoded (HTML references), trimmed; http or https
  PictureKind kind = PictureKind::kImage;
  // Where the attribute keeping the original goes: right after the
  // element's name (for kCover: right after the meta tag, where the link goes).
  std::size_t insert_at = 0;
  // The element holds that attribute already (a page saved with -i before).
  bool original_kept = false;
  std::string original;    // its value: the address; for kSrcset the whole srcset, decoded
};

// Every picture address on a (rewritten) page, in page order: <img src>,
// srcset candidates, url(…) of style attributes (quoted with ", ', &quot; or
// not at all), <image href|xlink:href>, and the cover: our tolvane-cover
// link where the page has one, else the first og:image meta. Only http and
// https addresses count (a local or data: address is no picture to fetch).
// Nothing inside <script>, <style>, <textarea>, <title> or a comment counts.
std::vector<PictureRef> FindPictures(std::string_view page);

// The extension a picture is saved under: by signature PNG "png", JPEG "jpg",
// GIF "gif", WebP "webp", SVG "svg", BMP "bmp", AVIF "avif", ICO "ico"; else
// by an image/* Content-Type. "" for what is no image: empty bytes, bytes that
// look like an HTML page whatever the Content-Type says, and any other type.
std::string_view ImageExtension(std::string_view bytes, std::string_view content_type);

// The folder a page's pictures go to: its file name (without a folder part)
// without ".html", followed by "_files". Relative to the page's folder.
std::string PicturesFolderName(std::string_view page_file_name);

// True for the temporary name of a picture being written in a pictures
// folder: TempName of "<n>.<ext>" (".<n>.<ext>.<run id>.part"), the only
// files written there. A run cut off while writing one leaves it; the next
// run's clean-up removes it (only in a "<name>_files" folder).
bool IsPictureTempName(std::string_view name);

// `path` percent-encoded for an address: every byte but A-Z a-z 0-9 - . _ ~ /
// as %XX, so it stands unquoted in srcset and url(…) and inside any quotes.
std::string PercentEncodePath(std::string_view path);

// The page with each ref's address replaced by `local_names[i]` (a relative
// address; "" leaves the remote one), the originals' attributes added where
// the element lacks them, and the cover's link after the og:image meta.
// `refs` are FindPictures(page) (or a part of it, in page order) and
// `local_names` has one entry per ref.
std::string LocalPicturesPage(std::string_view page, std::span<const PictureRef> refs,
                              std::span<const std::string> local_names);

struct PicturesResult {
  std::string page;    // the page to save (CompleteSavedPictures: the page written, "" when none)
  std::size_t saved = 0;   // distinct pictures now local
  std::size_t failed = 0;  // distinct pictures left remote
  // Why each failed picture failed, in Simplified Chinese, with its address.
  std::vector<std::string> reasons;
  // Why no picture could go into the pictures' folder: a symbolic link (or a
  // file) stands at its name and was left as it is. Empty otherwise.
  std::string folder_refused;
};

// The run's download workers that may fetch pictures at once: all their
// pictures together then have max(settings::kPicturesAtOnce, workers *
// settings::kPicturesAtOncePerWorker) transfers in flight at most, over one
// shared set of connections, and each article holds as many written
// pictures before it settles them as keeps all workers' open files within
// settings::kMostUnsettledPicturesInAll. Called before the workers start.
void SetPictureWorkers(std::size_t workers);

// For an article about to be saved as `page_file_name` in `folder`: fetches
// the pictures of `page` (concurrently; the article's address, without key
// and pass_ticket, as Referer; no cookies), writes each under a temporary
// name (TempName with `run_id`) renamed into place in its pictures folder,
// made durable, and returns the page to save. The caller saves the page
// after this returns, so a present page has its pictures as complete as they
// could be fetched. Writes nothing outside the pictures folder, and makes it
// only when a picture is there to save.
PicturesResult SavePictures(std::string_view page, std::string_view article_url, const std::string& folder,
                            const std::string& page_file_name, const std::string& run_id);

// For an article saved before (with or without -i): fetches the pictures its
// page still names by a remote address, and when any arrived rewrites the
// page in place (a temporary file renamed over it, made durable), its
// modification time set to `publish_time` (or kept, when that is 0). New
// pictures are numbered after those already in the folder. Saved 0 and
// failed 0 when nothing was missing: then the file is not touched. A page
// that cannot be read or rewritten counts its pictures as failed, with the
// reason.
PicturesResult CompleteSavedPictures(const std::string& folder, const std::string& page_file_name,
                                     std::string_view article_url, std::int64_t publish_time,
                                     const std::string& run_id);

}  // namespace work
