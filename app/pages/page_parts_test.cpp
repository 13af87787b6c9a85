/*
 * Checks fileSize and memorySize under an English system locale. The cases show that file sizes
 * step by 1000 and memory sizes by 1024. For example, 1,000 bytes is 1,0 KB as a file but 1000
 * bayt in memory.
 */
#include "pages/page_parts.h"

#include <gtest/gtest.h>

#include "pages/pages_test_support.h"

namespace {

// Sizes are written with the Turkish decimal comma and thousands point,
// whatever the system's locale.
TEST(PagePartsTest, SizesAreTurkishWhateverTheSystemLocale) {
  const PagesTest::EnglishSystemLocale english;
  const struct {
    qint64 bytes;
    const char* file;
    const char* memory;
  } cases[] = {
      {0, "0 bayt", "0 bayt"},
      {999, "999 bayt", "999 bayt"},
      {1'000, "1,0 KB", "1000 bayt"},
      {1'500, "1,5 KB", "1,5 KB"},
      {1'100'000, "1,1 MB", "1,0 MB"},
      {15'000'000, "15 MB", "14 MB"},
      {5'000'000'000'000'000, "5.000 TB", "4.547 TB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(PageParts::fileSize(c.bytes), QString::fromUtf8(c.file));
    EXPECT_EQ(PageParts::memorySize(c.bytes), QString::fromUtf8(c.memory));
  }
}

}  // namespace
