// What the program itself does with one downloaded article, step by step and
// all together, on a page shaped like the platform's: the eight rewrites, the
// regular-expression searches, the comment rendering and insertion. A plain
// memcpy of the same page runs beside them as the yardstick. Also the -f
// readers on hostile sources of growing size: their time per byte stays flat.
#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "os/memory.h"
#include "sample_page.h"
#include "article/arriving_page.h"
#include "article/comments.h"
#include "run/run.h"
#include "folder/article_save.h"
#include "article/page_rewrite.h"
#include "wechat/page_forms.h"
#include "base/address.h"
#include "listing/link_sources.h"

namespace {

constexpr std::size_t kPageBytes = 2500000;
constexpr int kComments = 100;
constexpr const char* kToken = "1093_0UJ6eG%2B8hxxwPpyDs08GIIv26v8QCtLvA_fSEw~~";

// The single-article expressions have internal linkage, so the same texts are
// compiled here.
const RE2 title_reg("<meta property=\"og:title\" content=\"(.*)\" />");
const RE2 date_reg("var t=\".*\",n=\"(.*)\",i=\".*\";");

// Pages are built once per size and form and shared by every benchmark.
const std::string& Page(std::size_t bytes, bench::PageForm form = bench::PageForm::kOlder) {
  static std::map<std::pair<std::size_t, bench::PageForm>, std::string> pages;
  const auto key = std::make_pair(bytes, form);
  auto it = pages.find(key);
  if (it == pages.end()) it = pages.emplace(key, bench::MakeArticlePage(bytes, form)).first;
  return it->second;
}

const std::string& Comments() {
  static const std::string comments = bench::MakeCommentResponse(kComments);
  return comments;
}

const std::string& Url() {
  static const std::string url = bench::ArticleUrl();
  return url;
}

std::size_t Bytes(const benchmark::State& state) {
  return state.range(0) > 0 ? static_cast<std::size_t>(state.range(0)) : kPageBytes;
}

void SetPageCounters(benchmark::State& state, const std::string& page) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.size()));
  state.counters["page_bytes"] = static_cast<double>(page.size());
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& page = Page(Bytes(state));
  std::string target(page.size(), '\0');
  for (auto _ : state) {
    std::memcpy(target.data(), page.data(), page.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetPageCounters(state, page);
}

// The page is copied outside the timed part: the program moves the body it
// received into RewritePage, so the copy is not part of its cost.
void BM_RewritePage(benchmark::State& state) {
  const std::string& page = Page(Bytes(state));
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = page;
    state.ResumeTiming();
    std::string out = work::RewritePage(std::move(copy), Url());
    benchmark::DoNotOptimize(out.data());
    state.PauseTiming();
    out = std::string();
    state.ResumeTiming();
  }
  SetPageCounters(state, page);
  state.counters["user_select"] = static_cast<double>(bench::CountOf(page, "user-select"));
  state.counters["data_src"] = static_cast<double>(bench::CountOf(page, "data-src"));
  state.counters["amp"] = static_cast<double>(bench::CountOf(page, "&amp;"));
}

// `page` arriving in the 16 KB pieces a connection delivers, each handled
// right after it came in, as in the program.
work::ArrivingPage ReceiveInPieces(std::string_view page) {
  constexpr std::size_t kPiece = 16 * 1024;
  work::ArrivingPage arriving(Url());
  for (std::size_t at = 0; at < page.size(); at += kPiece) {
    arriving.Take(page.substr(at, kPiece), static_cast<std::int64_t>(page.size()));
  }
  arriving.Finish();
  return arriving;
}

// Times `step` on each page as it arrived in pieces; the page is let go
// outside the timed part (in the program that is the saver's work).
template <typename Step>
void EachArrivedPage(benchmark::State& state, const std::string& page, Step step) {
  for (auto _ : state) {
    std::optional<work::ArrivingPage> arriving(ReceiveInPieces(page));
    step(*arriving);
    state.PauseTiming();
    arriving.reset();
    state.ResumeTiming();
  }
  SetPageCounters(state, page);
}

// What the download does with the page while it arrives, in the 16 KB pieces
// the connection delivers: the rewrites, and the searches for the paid notice,
// the comment id, the comments' place and what only the whole page tells.
// Each piece is handled right after it came in, as in the program.
void Arriving(benchmark::State& state, bench::PageForm form) {
  EachArrivedPage(state, Page(Bytes(state), form), [&state](const work::ArrivingPage& arriving) {
    if (arriving.paid() || !arriving.has_comment_id() || arriving.comments_at() == std::string_view::npos ||
        !arriving.is_article() || !arriving.share_content().empty()) {
      state.SkipWithError("the sample page is read wrongly");
    }
    benchmark::DoNotOptimize(arriving.rewritten().data());
  });
}

void BM_ArrivingPage(benchmark::State& state) { Arriving(state, bench::PageForm::kOlder); }
// The same on a page in today's form, which lacks most of the markers looked
// for: a search that finds nothing must cost no pass of its own.
void BM_ArrivingTodaysPage(benchmark::State& state) { Arriving(state, bench::PageForm::kToday); }

void BM_ArticleUrlSearch(benchmark::State& state) {
  for (auto _ : state) {
    const std::optional<std::string> biz = work::WrittenQueryValue(Url(), "__biz");
    const std::optional<std::string> mid = work::WrittenQueryValue(Url(), "mid");
    const std::optional<std::string> idx = work::WrittenQueryValue(Url(), "idx");
    if (!biz || !mid || !idx) state.SkipWithError("no match");
    benchmark::DoNotOptimize(idx->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Url().size()));
}

// Single-article mode reads the title and the publish time off the page.
void BM_TitleDateSearch(benchmark::State& state) {
  const std::string& page = Page(Bytes(state));
  std::string title, date;
  for (auto _ : state) {
    if (!RE2::PartialMatch(page, title_reg, &title) || !RE2::PartialMatch(page, date_reg, &date)) {
      state.SkipWithError("no title or date");
    }
    benchmark::DoNotOptimize(date.data());
  }
  SetPageCounters(state, page);
}

// The program's own reader of single-article mode (title, date and token).
void BM_ReadArticlePage(benchmark::State& state) {
  const std::string& page = Page(Bytes(state));
  for (auto _ : state) {
    work::ArticlePageFacts facts = work::ReadArticlePage(page);
    if (!facts.has_title || !facts.has_date) state.SkipWithError("no title or date");
    benchmark::DoNotOptimize(facts.date);
  }
  SetPageCounters(state, page);
}

void BM_CommentsHtml(benchmark::State& state) {
  std::size_t rendered = 0;
  for (auto _ : state) {
    std::string fragment = work::CommentsHtml(Comments());
    rendered = fragment.size();
    benchmark::DoNotOptimize(fragment.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Comments().size()));
  state.counters["json_bytes"] = static_cast<double>(Comments().size());
  state.counters["html_bytes"] = static_cast<double>(rendered);
}

// Everything the program does with one article between receiving it and
// writing it (the page as it arrives, the article-address search, the comment
// address and rendering), plus the first look's readers of the title and the
// publish time (single-article mode, lists without titles): an upper bound
// per article.
void AllTogether(benchmark::State& state, bench::PageForm form) {
  const std::string& page = Page(Bytes(state), form);
  EachArrivedPage(state, page, [&state, &page](const work::ArrivingPage& arriving) {
    std::string title;
    std::int64_t date = 0;
    if (!work::ReadTitle(page, &title) || !work::ReadPublishTime(page, &date)) state.SkipWithError("no title or date");
    const std::string address =
        work::CommentAddress(work::WrittenQueryValue(Url(), "__biz").value_or(""),
                             work::WrittenQueryValue(Url(), "mid").value_or(""),
                             work::WrittenQueryValue(Url(), "idx").value_or(""), arriving.comment_id(), kToken);
    benchmark::DoNotOptimize(address.data());
    const std::string comments = work::CommentsHtml(Comments());
    benchmark::DoNotOptimize(comments.data());
  });
}

void BM_AllTogether(benchmark::State& state) { AllTogether(state, bench::PageForm::kOlder); }
void BM_AllTogetherToday(benchmark::State& state) { AllTogether(state, bench::PageForm::kToday); }

// A source built to make a reader slow, of about `bytes` bytes: tags that never
// close before one '>' at the end (a page, an Atom entry), JSON nested all the
// way down or of tiny values side by side, a link escaped over and over.
enum HostileSource { kOpenATags, kOpenAtomLinks, kDeepJson, kWideJson, kAmpEscapes };

std::string Repeated(std::string_view piece, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

std::string Hostile(HostileSource kind, std::size_t bytes) {
  switch (kind) {
    case kOpenATags: return "<html>" + Repeated("<a ", bytes) + ">";
    case kOpenAtomLinks: return "<feed><entry>" + Repeated("<link ", bytes) + "></entry></feed>";
    case kDeepJson: return std::string(bytes / 2, '[') + std::string(bytes / 2, ']');
    case kWideJson: return "[{}" + Repeated(",{}", bytes) + "]";
    case kAmpEscapes: return "<html>https://mp.weixin.qq.com/s?__biz=A&" + Repeated("amp;", bytes) + "mid=1&idx=1";
  }
  return "";
}

void BM_HostileSource(benchmark::State& state) {
  const std::string text = Hostile(static_cast<HostileSource>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    const work::LinkSource source = work::ReadLinkSource(text);
    benchmark::DoNotOptimize(source.links.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Each hostile kind at 256 KB and 4 MB (16 times the bytes): linear readers
// take 16 times as long, a quadratic one 256 times. Short runs: the row must
// not lengthen the quick benchmarks by more than a few seconds.
void HostileSizes(benchmark::internal::Benchmark* b) {
  for (int kind = kOpenATags; kind <= kAmpEscapes; ++kind) {
    b->Args({kind, 256 * 1024})->Args({kind, 4 * 1024 * 1024});
  }
  b->Unit(benchmark::kMillisecond)->MinTime(0.05);
}

// Arg 0 stands for the 2.5 MB page; the others show how cost grows with size.
void PageSizes(benchmark::internal::Benchmark* b) {
  b->Arg(0)->Arg(500000)->Arg(10000000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Memcpy)->Apply(PageSizes);
BENCHMARK(BM_RewritePage)->Apply(PageSizes);
BENCHMARK(BM_ArrivingPage)->Apply(PageSizes);
BENCHMARK(BM_ArrivingTodaysPage)->Apply(PageSizes);
BENCHMARK(BM_ArticleUrlSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TitleDateSearch)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadArticlePage)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommentsHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllTogether)->Apply(PageSizes);
BENCHMARK(BM_AllTogetherToday)->Apply(PageSizes);
BENCHMARK(BM_HostileSource)->Apply(HostileSizes);

}  // namespace

// The allocator serves pages as it does in the program: from memory it
// keeps, not freshly mapped (and cleared by the system) for every page.
int main(int argc, char** argv) {
  platform::MemoryInit();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
