#include "folder/save_folder.h"

#include <gtest/gtest.h>

#include "folder/archive_index.h"

namespace work {
namespace {

TEST(IndexOwnershipTest, OnlyWhatThisProgramWritesIsReplaced) {
  RecordEntry entry;
  entry.id.short_url = "https://mp.weixin.qq.com/s/X";
  entry.file_name = "标题.html";
  entry.title = "标题";
  const std::vector<RecordEntry> entries = {entry};
  RecordEntry named = entry;
  named.account_name = "溪边茶馆";
  const std::vector<RecordEntry> named_entries = {named};
  const std::vector<platform::FolderEntry> files = {{"标题.html", 1700000000, true}};
  struct Row {
    std::string_view name;
    std::string text;
    bool ours;
  };
  const Row rows[] = {
      {kIndexPageName, IndexPage(entries, files), true},
      {kIndexPageName, IndexPage({}, {}), true},
      // The index of one named account is titled by it.
      {kIndexPageName, IndexPage(named_entries, files), true},
      {kIndexPageName, "<html><title>我的文章目录</title></html>", false},
      {kIndexPageName, "<title>我的</title><p>书 · 文章目录</title>", false},
      {kIndexPageName, "<html><title>我的目录</title></html>", false},
      {kIndexPageName, "", false},
      {kArticlesCsvName, ArticlesCsv(entries, files), true},
      {kArticlesCsvName, "标题,作者\r\n书,我\r\n", false},
      {kArticlesCsvName, "\xEF\xBB\xBF名字,发布时间\r\n", false},
      // The index page's marker does not make a CSV ours, nor the other way round.
      {kArticlesCsvName, IndexPage(entries, files), false},
      {kIndexPageName, ArticlesCsv(entries, files), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + ": " + row.text.substr(0, 40));
    EXPECT_EQ(IsOurIndexFile(row.name, row.text), row.ours);
  }
}

}  // namespace
}  // namespace work
