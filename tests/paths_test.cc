#include "os/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include "os/files.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace platform {
namespace {

TEST(ExtendedLengthPathTest, DrivesAndSharesTakeTheirPrefix) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\dl\\文章\\a.html", "\\\\?\\C:\\dl\\文章\\a.html"},
      {"d:/dl/文章/", "\\\\?\\d:\\dl\\文章\\"},
      {"C:\\", "\\\\?\\C:\\"},
      {"\\\\server\\share\\dl\\a.html", "\\\\?\\UNC\\server\\share\\dl\\a.html"},
      {"//server/share/dl", "\\\\?\\UNC\\server\\share\\dl"},
      // Already extended, or a device: as it is.
      {"\\\\?\\C:\\dl", "\\\\?\\C:\\dl"},
      {"\\\\?\\UNC\\server\\share", "\\\\?\\UNC\\server\\share"},
      {"\\\\.\\CON", "\\\\.\\CON"},
      // Not a full path: nothing to prefix (the caller makes it full first).
      {"dl\\a.html", "dl\\a.html"},
      {"C:dl", "C:dl"},
      {"\\dl", "\\dl"},
      {"\\\\server", "\\\\server"},
      {"", ""},
  };
  for (const auto& [full, extended] : cases) EXPECT_EQ(ExtendedLengthPath(full), extended) << full;
}

TEST(IsWithinFolderTest, WholeNamesOnlyAndCaseAsAsked) {
  struct Case {
    const char* path;
    const char* folder;
    bool ignore_case;
    bool within;
  };
  const Case cases[] = {
      {"C:\\Users\\a\\AppData\\Local\\Temp\\Temp1_x.zip\\", "C:\\Users\\a\\AppData\\Local\\Temp\\", true, true},
      {"c:\\users\\A\\appdata\\local\\temp\\x", "C:\\Users\\a\\AppData\\Local\\Temp", true, true},
      {"c:\\users\\A\\appdata\\local\\temp\\x", "C:\\Users\\a\\AppData\\Local\\Temp", false, false},
      {"C:/Users/a/AppData/Local/Temp/x", "C:\\Users\\a\\AppData\\Local\\Temp\\", true, true},
      {"C:\\Users\\a\\AppData\\Local\\Temp", "C:\\Users\\a\\AppData\\Local\\Temp\\", true, true},
      // A name that only starts like the folder is beside it, not in it.
      {"C:\\Users\\a\\AppData\\Local\\Temporary\\x", "C:\\Users\\a\\AppData\\Local\\Temp", true, false},
      {"D:\\dl\\", "C:\\Users\\a\\AppData\\Local\\Temp\\", true, false},
      {"C:\\", "C:\\Users", true, false},
      {"C:\\x", "", true, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWithinFolder(c.path, c.folder, c.ignore_case), c.within) << c.path << " in " << c.folder;
}

TEST(AbsoluteFolderTest, NamesTheCurrentFolderInFull) {
  const std::filesystem::path here = std::filesystem::current_path();
  const std::string shown = AbsoluteFolder("");
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(shown.back() == '/' || shown.back() == '\\') << shown;
  EXPECT_EQ(std::filesystem::path(shown).parent_path(), here) << shown;
  const std::string sub = AbsoluteFolder("a/b/../c/");
  EXPECT_EQ(std::filesystem::path(sub).parent_path(), here / "a" / "c") << sub;
}

#ifdef _WIN32
// Every file call goes through LongPath: a folder and a file far past
// MAX_PATH are made, written, listed, read and removed.
TEST(LongPathTest, FilesPastMaxPathWork) {
  const std::wstring made = LongPath("a/../b.html");
  ASSERT_EQ(made.rfind(L"\\\\?\\", 0), 0u);
  EXPECT_EQ(made.find(L'/'), std::wstring::npos);
  EXPECT_EQ(made.find(L".."), std::wstring::npos);
  EXPECT_EQ(made.substr(made.size() - 7), L"\\b.html");

  const std::string root = (std::filesystem::temp_directory_path() /
                            ("tolvane-long-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
                               .generic_string();
  std::string deep = root;
  while (deep.size() < 300) deep += "/一个很长的文件夹名称abcdefghij";
  ASSERT_TRUE(MakeFolders(deep)) << deep.size();
  const std::string name = std::string(40, 'n') + ".html";
  const std::string_view pieces[] = {"<html></html>"};
  std::string error;
  ASSERT_TRUE(SaveNewFile(deep, name, "." + name + ".1.part", pieces, 1700000000, &error)) << error;
  std::string text;
  ASSERT_TRUE(ReadWholeFile(InFolder(deep, name), &text, &error)) << error;
  EXPECT_EQ(text, "<html></html>");
  std::int64_t seconds = 0;
  ASSERT_TRUE(FileModTime(InFolder(deep, name), &seconds));
  EXPECT_EQ(seconds, 1700000000);
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder(deep, &entries, &error)) << error;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, name);
  RemoveFile(InFolder(deep, name));
  EXPECT_FALSE(FileModTime(InFolder(deep, name), &seconds));
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(LongPath(root)), ignored);
}

// A file another program holds (opened without delete sharing, as a scanner
// does) cannot be replaced: the rename is tried again, then told; once it is
// let go, the same rename works.
TEST(RenameOverTest, AHeldFileIsToldAfterTheTries) {
  const std::string root = (std::filesystem::temp_directory_path() /
                            ("tolvane-held-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
                               .generic_string();
  ASSERT_TRUE(MakeFolders(root));
  const std::string_view old_text[] = {"old"}, new_text[] = {"new"};
  std::string error;
  const std::string target = InFolder(root, "目录.htm"), temp = InFolder(root, ".目录.htm.1.part");
  ASSERT_TRUE(WriteNewFile(target, old_text, 1700000000, &error)) << error;
  ASSERT_TRUE(WriteNewFile(temp, new_text, 1700000000, &error)) << error;
  const HANDLE holder = CreateFileW(LongPath(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(RenameOver(temp, target, &error));
  EXPECT_NE(error.find("重试 5 次仍未成功"), std::string::npos) << error;
  CloseHandle(holder);
  ASSERT_TRUE(RenameOver(temp, target, &error)) << error;
  std::string text;
  ASSERT_TRUE(ReadWholeFile(target, &text, &error)) << error;
  EXPECT_EQ(text, "new");
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(LongPath(root)), ignored);
}
#endif

}  // namespace
}  // namespace platform
