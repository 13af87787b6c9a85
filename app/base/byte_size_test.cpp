#include "base/byte_size.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Sizes are written with the Turkish decimal comma and thousands point,
// whatever the system's locale.
TEST(ByteSizeTest, SizesAreTurkishWhateverTheSystemLocale) {
  // A machine whose own locale is American English ("1.5") for the length
  // of the test.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Restore {
    const QLocale& saved;
    ~Restore() { QLocale::setDefault(saved); }
  } restore{saved};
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
    EXPECT_EQ(ByteSize::file(c.bytes), QString::fromUtf8(c.file));
    EXPECT_EQ(ByteSize::memory(c.bytes), QString::fromUtf8(c.memory));
  }
}

}  // namespace
