// Pictures of a saved page: which addresses count, what type a picture's
// bytes are, and the page that points at the local copies.
#include "article/pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace work {
namespace {

// The part of a PictureRef that the discovery table compares. Offsets are left out here and
// checked in RangesCoverTheAddressAsWritten.
struct Found {
  std::string address;
  PictureKind kind;
};

// Keeps the order in which FindPictures returns its entries, so expected lists are
// order-sensitive: in the srcset case the three candidates come before the src because the page
// has them in that order. Repeated addresses stay repeated.
std::vector<Found> Addresses(std::string_view page) {
  std::vector<Found> out;
  for (const PictureRef& ref : FindPictures(page)) out.push_back({ref.address, ref.kind});
  return out;
}

// EXPECT_EQ on two vectors compares their elements with this operator, found through the namespace
// of Found. Both address and kind must match, so the right address found as the wrong kind still
// fails.
bool operator==(const Found& a, const Found& b) { return a.address == b.address && a.kind == b.kind; }

// GoogleTest picks this up by argument-dependent lookup when a comparison fails. Without it a
// Found would be shown as raw bytes. The kind appears as its number, not its name.
void PrintTo(const Found& f, std::ostream* os) { *os << "{" << f.address << ", " << static_cast<int>(f.kind) << "}"; }

constexpr auto kImage = PictureKind::kImage;
constexpr auto kSrcset = PictureKind::kSrcset;
constexpr auto kBackground = PictureKind::kBackground;
constexpr auto kSvgImage = PictureKind::kSvgImage;
constexpr auto kCover = PictureKind::kCover;
constexpr auto kCoverLink = PictureKind::kCoverLink;

// One page and the complete list of what must be found in it, in page order; an empty list means
// that nothing in the page counts. The text in what is printed on failure to tell the rows apart.
// The page is only a view, which is fine for string literals because they live as long as the
// program.
struct DiscoveryCase {
  const char* what;
  std::string_view page;
  std::vector<Found> expected;
};

// Small pages in the shapes the platform's pages take once rewritten (their
// data-src became src, their &amp; became &).
const DiscoveryCase kDiscoveryCases[] = {
    {"an article picture",
     R"(<p><img class="rich_pages wxw-img" data-ratio="0.75" src="https://mmbiz.qpic.cn/mmbiz_jpg/AbC/640?wx_fmt=jpeg&from=appmsg" data-type="jpeg" /></p>)",
     {{"https://mmbiz.qpic.cn/mmbiz_jpg/AbC/640?wx_fmt=jpeg&from=appmsg", kImage}}},
    {"an address with its fragment and references left in it",
     R"(<img src="https://mmbiz.qpic.cn/p/640?wx_fmt=png&amp;tp=webp#imgIndex=2">)",
     {{"https://mmbiz.qpic.cn/p/640?wx_fmt=png&tp=webp#imgIndex=2", kImage}}},
    {"quotes of every kind, upper case, spaces around",
     "<IMG SRC = ' http://a.example/1.png ' ><img src=http://a.example/2.png><img\nsrc=\"https://a.example/3.png\"/>",
     {{"http://a.example/1.png", kImage}, {"http://a.example/2.png", kImage}, {"https://a.example/3.png", kImage}}},
    {"srcset candidates with descriptors, and without",
     R"(<img srcset="https://a.example/s.png 1x, https://a.example/m.png 2x,https://a.example/l.png" src="https://a.example/m.png">)",
     {{"https://a.example/s.png", kSrcset},
      {"https://a.example/m.png", kSrcset},
      {"https://a.example/l.png", kSrcset},
      {"https://a.example/m.png", kImage}}},
    {"srcset of a picture's source, width descriptors",
     R"(<picture><source srcset="https://a.example/w.webp 640w, https://a.example/x.webp 1080w"></picture>)",
     {{"https://a.example/w.webp", kSrcset}, {"https://a.example/x.webp", kSrcset}}},
    {"backgrounds in every quoting and spacing",
     R"(<section style="height: 12px;background-image: url(&quot;https://mmbiz.qpic.cn/bg1/640?wx_fmt=png&quot;);"></section>)"
     R"(<section style="background:URL( 'https://a.example/bg2.png' ) no-repeat"></section>)"
     R"(<div style='background-image:url("https://a.example/bg3.png")'></div>)"
     R"P(<div style="background-image:url(https://a.example/bg4.png), url(&#39;https://a.example/bg5.png&#39;)"></div>)P",
     {{"https://mmbiz.qpic.cn/bg1/640?wx_fmt=png", kBackground},
      {"https://a.example/bg2.png", kBackground},
      {"https://a.example/bg3.png", kBackground},
      {"https://a.example/bg4.png", kBackground},
      {"https://a.example/bg5.png", kBackground}}},
    {"svg images by href and xlink:href",
     R"(<svg viewBox="0 0 1 1"><image href="https://a.example/s1.png"/><image xlink:href="https://a.example/s2.png" /></svg>)",
     {{"https://a.example/s1.png", kSvgImage}, {"https://a.example/s2.png", kSvgImage}}},
    {"share pictures and comment avatars are plain pictures",
     R"(<img class="tolvane_share_picture" src="https://mmbiz.qpic.cn/mmbiz_png/Sh/0?wx_fmt=png&from=appmsg" alt="">)"
     R"(<li class="discuss_item"><img class="avatar" src="http://wx.qlogo.cn/mmopen/vi_32/Av/132"></li>)",
     {{"https://mmbiz.qpic.cn/mmbiz_png/Sh/0?wx_fmt=png&from=appmsg", kImage},
      {"http://wx.qlogo.cn/mmopen/vi_32/Av/132", kImage}}},
    {"the cover, only the first og:image",
     "<meta property=\"og:image\" content=\"http://mmbiz.qpic.cn/mmbiz_jpg/Cv/0?wx_fmt=jpeg\" />\n"
     "<meta property=\"twitter:image\" content=\"http://mmbiz.qpic.cn/mmbiz_jpg/Cv/0?wx_fmt=jpeg\" />"
     "<meta property=\"og:image\" content=\"http://a.example/second.jpg\" />",
     {{"http://mmbiz.qpic.cn/mmbiz_jpg/Cv/0?wx_fmt=jpeg", kCover}}},
    {"our cover link stands for the meta once it is there",
     R"(<meta property="og:image" content="http://a.example/c.jpg" /><link rel="tolvane-cover" href="http://a.example/c.jpg" data-tolvane-src="http://a.example/c.jpg">)",
     {{"http://a.example/c.jpg", kCoverLink}}},
    {"nothing in scripts, styles, comments or the title",
     "<script>var t='<img src=\"https://a.example/js.png\">';</script>"
     "<SCRIPT type=\"text/html\"><img src=\"https://a.example/tpl.png\"></SCRIPT>"
     "<style>.a{background:url(https://a.example/css.png)}</style>"
     "<!-- <img src=\"https://a.example/comment.png\"> -->"
     "<title><img src=\"https://a.example/title.png\"></title>"
     "<img src=\"https://a.example/real.png\">",
     {{"https://a.example/real.png", kImage}}},
    {"only http and https addresses",
     R"(<img src=""><img src="data:image/png;base64,AAAA"><img src="//res.wx.qq.com/a.gif"><img src="Pic_files/1.png">)"
     R"P(<img src="file:///etc/passwd"><img src="javascript:alert(1)"><img src="HTTPS://a.example/UP.png">)P",
     {{"HTTPS://a.example/UP.png", kImage}}},
    {"the same address twice is two occurrences",
     R"(<img src="https://a.example/d.png"><p></p><img src="https://a.example/d.png">)",
     {{"https://a.example/d.png", kImage}, {"https://a.example/d.png", kImage}}},
    {"attributes of other elements and names do not count",
     R"(<a href="https://a.example/link.png">x</a><img data-src2="https://a.example/n.png" alt="https://a.example/alt.png">)"
     R"(<iframe src="https://a.example/frame.png"></iframe>)",
     {}},
    {"a page cut inside a tag ends quietly", R"(<p>text</p><img class="x" src="https://a.example/cut.png)", {{"https://a.example/cut.png", kImage}}},
};

// Whole lists are compared, so a missing, an extra or a misplaced entry fails the row, and the
// rows after it still run. The expected addresses are decoded: &amp;amp; in a page is &amp; in the
// result, while a fragment such as #imgIndex=2 stays.
TEST(FindPicturesTest, FindsEachFormAndNothingElse) {
  for (const DiscoveryCase& c : kDiscoveryCases) {
    EXPECT_EQ(Addresses(c.page), c.expected) << c.what;
  }
}

TEST(FindPicturesTest, RangesCoverTheAddressAsWritten) {
  // The raw string needs the delimiter P because the style value ends in a parenthesis followed by
  // a quote, which would close a plain R"( literal early.
  const std::string page =
      R"P(<img src=" https://a.example/a.png?x=1&amp;y=2 "><i style="background:url(&quot;https://a.example/b.png&quot;)"></i>)P";
  const std::vector<PictureRef> refs = FindPictures(page);
  // Must stop the test on a mismatch, since the lines below index both entries.
  ASSERT_EQ(refs.size(), 2u);
  // The range is measured in the page as written, without the spaces inside the quotes, while
  // address is the decoded form. Here the range is 35 characters long and the address 31, because
  // &amp;amp; shrinks to &amp;. So the length of address must not be used to cut or replace text
  // in the page.
  EXPECT_EQ(page.substr(refs[0].at, refs[0].length), "https://a.example/a.png?x=1&amp;y=2");
  EXPECT_EQ(refs[0].address, "https://a.example/a.png?x=1&y=2");
  // For a background the range also leaves out the &amp;quot; on both sides, so replacing it keeps
  // the quoting of the url intact.
  EXPECT_EQ(page.substr(refs[1].at, refs[1].length), "https://a.example/b.png");
  // insert_at is the place just after the tag name, here offset 4, where a new attribute can go in
  // ahead of the existing ones.
  EXPECT_EQ(page.substr(0, refs[0].insert_at), "<img");
}

// Here bytes is a std::string because picture signatures contain zero bytes, which a plain C
// string could not carry. The extension has no dot, and an empty one means that the bytes are not
// accepted as a picture.
struct TypeCase {
  const char* what;
  std::string bytes;
  std::string content_type;
  std::string_view extension;
};

// Recognised bytes win over the server's type: PNG bytes sent as image/jpeg give png. The type
// decides only for unknown bytes, with its case and any parameters ignored. HTML and empty bodies
// give no extension even when sent as image/png, so an error page is not saved as a picture.
TEST(ImageExtensionTest, SignatureFirstThenTheType) {
  // The explicit lengths matter: without them each string would end at its first zero byte. The
  // PNG sample is 8 signature bytes, 4 length bytes and the 4 letters IHDR, 16 in all.
  const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
  const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);
  const std::string webp("RIFF\x1A\0\0\0WEBPVP8L", 16);
  // Bytes 6 to 9 are the reserved zeros that the last row of the table lacks. That row also starts
  // with BM, but holds 0x07 there and must not count as a bmp.
  const std::string bmp = std::string("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18) + std::string(12, '\0');
  const TypeCase cases[] = {
      {"png named jpeg by the server", png, "image/jpeg", "png"},
      {"jpeg", jpeg, "image/png", "jpg"},
      {"gif87a", "GIF87a\1\0\1\0", "", "gif"},
      {"gif89a", "GIF89a\1\0\1\0", "application/octet-stream", "gif"},
      {"webp", webp, "image/jpeg", "webp"},
      {"bmp", bmp, "", "bmp"},
      {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"3\"/>", "text/plain", "svg"},
      {"svg after a declaration and comment",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made here -->\n<svg width=\"1\"></svg>", "", "svg"},
      {"unknown bytes, an image type", "\x01\x02\x03", "image/webp; charset=binary", "webp"},
      {"unknown bytes, an upper-case type", "\x01\x02\x03", "IMAGE/PNG", "png"},
      {"unknown bytes, no image type", "\x01\x02\x03", "application/octet-stream", ""},
      {"unknown bytes, no type", "\x01\x02\x03", "", ""},
      {"an html page named an image", "<!DOCTYPE html><html><body>不能引用</body></html>", "image/png", ""},
      {"an html page", "\n  <html><head></head></html>", "text/html; charset=utf-8", ""},
      {"empty", "", "image/png", ""},
      {"svg-like text that is not svg", "<svgx>", "", ""},
      {"BM without its reserved zeros", "BM" + std::string(24, '\x07'), "", ""},
  };
  for (const TypeCase& c : cases) EXPECT_EQ(ImageExtension(c.bytes, c.content_type), c.extension) << c.what;
}

// Directories are dropped, an .html ending is removed in either case, and a name without an
// extension is used whole. The result depends on nothing else, so the same page name gives the
// same folder each time.
TEST(PicturesFolderNameTest, FromThePageNameOnly) {
  EXPECT_EQ(PicturesFolderName("山间小记.html"), "山间小记_files");
  EXPECT_EQ(PicturesFolderName("标题_1767139200000.HTML"), "标题_1767139200000_files");
  EXPECT_EQ(PicturesFolderName("sub/名.html"), "名_files");
  EXPECT_EQ(PicturesFolderName("noext"), "noext_files");
}

// Encoding works byte by byte on UTF-8, so the one character 山 becomes the three escapes
// %E5%B1%B1. The slash stays because it separates folder from file. A bare # or ? would cut the
// path short in a browser, and a bare % would be read as the start of an escape.
TEST(PercentEncodePathTest, LeavesOnlyUnreservedBytesAndSlashes) {
  EXPECT_EQ(PercentEncodePath("山 (1)_files/2.png"), "%E5%B1%B1%20%281%29_files/2.png");
  EXPECT_EQ(PercentEncodePath("a#b?c%d&e'f\"g,h;i_files/1.jpg"),
            "a%23b%3Fc%25d%26e%27f%22g%2Ch%3Bi_files/1.jpg");
}

// Runs both steps, finding and replacing. Entry i of local belongs to entry i of refs, so the two
// lists must be equally long. A mismatch is reported but does not stop the test, because ASSERT
// macros cannot be used in a function that returns a value.
std::string Localized(std::string_view page, const std::vector<std::string>& local) {
  const std::vector<PictureRef> refs = FindPictures(page);
  EXPECT_EQ(refs.size(), local.size());
  return LocalPicturesPage(page, refs, local);
}

// Only the address range is replaced; the other attributes, and the &amp;quot; around the
// background's url, stay as they were. The kept original is escaped anew for its attribute, so a
// bare &amp; in src turns into &amp;amp; in data-tolvane-src.
TEST(LocalPicturesPageTest, AddressesBecomeLocalAndOriginalsAreKept) {
  const std::string page =
      R"(<img class="x" src="https://a.example/p.png?a=1&b=2#imgIndex=1" data-w="640">)"
      R"(<section style="background-image: url(&quot;https://a.example/bg.png&quot;);"></section>)";
  EXPECT_EQ(Localized(page, {"P_files/1.png", "P_files/2.gif"}),
            R"(<img data-tolvane-src="https://a.example/p.png?a=1&amp;b=2#imgIndex=1" class="x" src="P_files/1.png" data-w="640">)"
            R"(<section data-tolvane-src="https://a.example/bg.png" style="background-image: url(&quot;P_files/2.gif&quot;);"></section>)");
}

// An empty string in local marks a picture that could not be fetched. Its src is left alone, yet
// the original is recorded just as for a fetched one.
TEST(LocalPicturesPageTest, AFailedPictureStaysRemoteWithItsOriginal) {
  EXPECT_EQ(Localized(R"(<img src="https://a.example/1.png"><img src="https://a.example/2.png">)", {"", "F_files/2.png"}),
            R"(<img data-tolvane-src="https://a.example/1.png" src="https://a.example/1.png">)"
            R"(<img data-tolvane-src="https://a.example/2.png" src="F_files/2.png">)");
}

// Three occurrences need three local entries. The two candidates share one data-tolvane-srcset
// holding the list as written, and the descriptors 1x and 2x survive. Each occurrence follows its
// own entry even when addresses repeat: l.png stays remote in the srcset, where its entry is
// empty, but becomes F_files/2.png in the src.
TEST(LocalPicturesPageTest, SrcsetKeepsItsWholeOriginalOnce) {
  EXPECT_EQ(Localized(R"(<img srcset="https://a.example/s.png 1x,https://a.example/l.png 2x" src="https://a.example/l.png">)",
                      {"F_files/1.png", "", "F_files/2.png"}),
            R"(<img data-tolvane-srcset="https://a.example/s.png 1x,https://a.example/l.png 2x" data-tolvane-src="https://a.example/l.png")"
            R"( srcset="F_files/1.png 1x,https://a.example/l.png 2x" src="F_files/2.png">)");
}

// The meta itself is never changed; the local copy is named by a link element placed right behind
// it.
TEST(LocalPicturesPageTest, TheCoverGetsALinkAfterItsMeta) {
  const std::string page = R"(<meta property="og:image" content="http://a.example/c.jpg?x=1&y=2" /><title></title>)";
  EXPECT_EQ(Localized(page, {"C_files/1.jpg"}),
            R"(<meta property="og:image" content="http://a.example/c.jpg?x=1&y=2" />)"
            R"(<link rel="tolvane-cover" href="C_files/1.jpg" data-tolvane-src="http://a.example/c.jpg?x=1&amp;y=2"><title></title>)");
  // A cover that failed is linked remotely, so that a later run finds it through the link.
  const std::string failed = Localized(page, {""});
  // Only the link is reported now, not the meta as well, so the next run needs one local entry for
  // the cover. It then changes the href of that link and adds no second one.
  EXPECT_EQ(Addresses(failed), (std::vector<Found>{{"http://a.example/c.jpg?x=1&y=2", kCoverLink}}));
  EXPECT_EQ(Localized(failed, {"C_files/3.jpg"}),
            R"(<meta property="og:image" content="http://a.example/c.jpg?x=1&y=2" />)"
            R"(<link rel="tolvane-cover" href="C_files/3.jpg" data-tolvane-src="http://a.example/c.jpg?x=1&amp;y=2"><title></title>)");
}

// Models a second run over a partly completed page. F_files/1.png is no http address, so it is not
// found again, and the second run's local list has one entry instead of two.
TEST(LocalPicturesPageTest, ACompletedPageFindsOnlyWhatIsStillRemoteAndAddsNoSecondOriginal) {
  const std::string page = R"(<img src="https://a.example/1.png"><img srcset="https://a.example/2.png 2x">)";
  const std::string first = Localized(page, {"F_files/1.png", ""});
  const std::vector<PictureRef> left = FindPictures(first);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].address, "https://a.example/2.png");
  // Tells that the tag already carries its original. Recording it again would put a second
  // data-tolvane-srcset on the same element.
  EXPECT_TRUE(left[0].original_kept);
  EXPECT_EQ(Localized(first, {"F_files/3.png"}),
            R"(<img data-tolvane-src="https://a.example/1.png" src="F_files/1.png">)"
            R"(<img data-tolvane-srcset="https://a.example/2.png 2x" srcset="F_files/3.png 2x">)");
  // Once every address is local nothing is left to find, so running again has no work to do.
  EXPECT_TRUE(FindPictures(Localized(first, {"F_files/3.png"})).empty());
}

// With both lists empty the page comes back byte for byte: the &amp;amp; in the text is not
// decoded, and the address of an ordinary link is not taken for a picture.
TEST(LocalPicturesPageTest, NoPicturesLeavesThePageAsItIs) {
  const std::string page = "<p>只有文字 &amp; 链接 <a href=\"https://a.example/\">x</a></p>";
  EXPECT_EQ(Localized(page, {}), page);
}

}  // namespace
}  // namespace work
