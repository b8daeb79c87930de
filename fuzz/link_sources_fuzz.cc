// Whatever a reader hands -f (a list, a feed, an export, a saved page, an
// OPML list), a homepage and its list answers, and any address, into the
// readers that take them from outside; and the same text as the console
// shows outside text.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "base/address.h"
#include "base/text.h"
#include "check.h"
#include "listing/homepage.h"
#include "listing/link_sources.h"
#include "settings.h"

namespace {

void CheckSource(std::string_view text) {
  const work::LinkSource source = work::ReadLinkSource(text);
  FUZZ_CHECK(source.links.size() <= settings::kMostSourceLinks, "more links kept than a source may give");
  FUZZ_CHECK(source.rejected.size() <= settings::kNamedSkippedLines && source.rejected.size() <= source.rejected_count,
             "more stray lines kept than are named");
  FUZZ_CHECK(source.item_hosts.size() <= settings::kMostNamedHosts, "more hosts kept than are named");
  FUZZ_CHECK(source.kind == work::SourceKind::kOpml || source.feeds.empty(), "feeds outside an OPML list");
  FUZZ_CHECK(source.feeds.size() <= settings::kMostListedFeeds, "more feeds kept than are read");
  for (const std::string& feed : source.feeds) {
    FUZZ_CHECK(work::IsSourceAddress(feed), "an OPML feed that is no web address (a file would be read)");
  }
  std::set<std::string> keys;
  for (const work::SourceLink& link : source.links) {
    FUZZ_CHECK(link.url.rfind("https://", 0) == 0, "a source link that is not https");
    // A plain list keeps its lines as the single-article test takes them.
    if (source.kind == work::SourceKind::kPlain) continue;
    FUZZ_CHECK(link.url.find('#') == std::string::npos, "a source link keeps its fragment");
    FUZZ_CHECK(keys.insert(work::ArticleKey(link.url)).second, "an article listed twice");
  }
}

// Outside text as the console shows it: nothing left that a terminal obeys.
void CheckConsoleText(std::string_view text) {
  const std::string shown = work::ConsoleText(text);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(shown[i]);
    FUZZ_CHECK(c >= 0x20 && c != 0x7F, "a C0 control or DEL shown raw");
    const std::string_view rest = std::string_view(shown).substr(i);
    FUZZ_CHECK(!(c == 0xC2 && rest.size() > 1 && static_cast<unsigned char>(rest[1]) <= 0x9F), "a C1 control shown raw");
    for (const std::string_view mark : {"\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE",
                                        "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9"}) {
      FUZZ_CHECK(!rest.starts_with(mark), "a direction override or isolate shown raw");
    }
  }
  // Text without anything to escape is shown as it is.
  bool plain = true;
  for (const char c : text) plain = plain && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
  FUZZ_CHECK(!plain || shown == text, "plain text changed");
}

void CheckHomepage(std::string_view text) {
  work::HomepageLink link;
  link.biz = "MzA5";
  link.hid = "1";
  const work::HomepagePage page = work::ReadHomepagePage(text, link);
  FUZZ_CHECK(page.result.ok() == page.result.reason.empty(), "a homepage answer is either ok or says what is wrong");
  FUZZ_CHECK(page.articles.size() <= page.item_count, "more articles than items");
  for (const work::Article& article : page.articles) {
    FUZZ_CHECK(article.Url.rfind("https://", 0) == 0, "a homepage article address that is not https");
  }
  const auto columns = work::HomepageColumns(text);
  FUZZ_CHECK(!columns.empty() && columns.front() == "0", "the first column is not 0");
  FUZZ_CHECK(std::set<std::string>(columns.begin(), columns.end()).size() == columns.size(), "a column twice");
}

void CheckAddress(std::string_view text) {
  work::Address address;
  const bool reads = work::ReadAddress(text, &address);
  // Only an address libcurl reads, on the platform's own host and port, with
  // no userinfo, may see the session.
  if (work::IsPlatformAddress(text)) {
    FUZZ_CHECK(reads && address.host == "mp.weixin.qq.com" && address.userinfo.empty(),
               "a session for another host");
  }
  // What is kept for storing and showing holds no secret parameter.
  const std::string kept = work::AddressWithoutSecrets(text);
  FUZZ_CHECK(work::SecretValues(kept).empty(), "a kept address still holds a secret parameter");
  for (const work::QueryPair& pair : work::QueryPairs(address.query)) {
    FUZZ_CHECK(!(reads && work::IsSecretParameter(pair.name) && !pair.value.empty() &&
                 work::QueryValue(kept, pair.name).has_value()),
               "a kept address keeps a secret's value");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckSource(text);
  CheckConsoleText(text);
  CheckHomepage(text);
  CheckAddress(text);
  return 0;
}
