/*
 * Checks each reason against a table of causes and the full text, with the file in parentheses.
 * Some cases first make symbolic links in a fresh temporary folder, so that each branch of the
 * link check is reached. A last test checks that a SystemError's text names the file given rather
 * than the path in its message, and that other exceptions keep their own text.
 */
#include "platform/file_failure_text.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <functional>
#include <stdexcept>

#include "platform/regular_file.h"
#include "platform/temporary_folder.h"

namespace {

// What the user reads for each common cause, naming the user's file; links
// are told apart by what they lead to.
struct ReasonCase {
  const char* name;
  int code;
  // Makes what stands at `file` (nothing when null).
  std::function<void(const QString& file, const QString& folder)> prepare;
  // The expected reason, as UTF-8, compared after QString::fromUtf8 so the Turkish letters match.
  const char* reason;
};

// googletest prints a failing parameter through this, showing only the case name.
void PrintTo(const ReasonCase& c, std::ostream* out) {
  *out << c.name;
}

void linkTo(const QString& target, const QString& file) {
  ASSERT_TRUE(QFile::link(target, file));
}

class FailureReasons : public testing::TestWithParam<ReasonCase> {};

TEST_P(FailureReasons, AreTurkishSentencesNamingTheFile) {
  const ReasonCase& c = GetParam();
  TemporaryFolder folder(QStringLiteral("kivo-system-error-test-"));
  const QString file = folder.filePath(QStringLiteral("notlar.html"));
  if (c.prepare) c.prepare(file, folder.path());
  EXPECT_EQ(fileFailureReason(c.code, file), QString::fromUtf8(c.reason));
  // The plain path is expected in parentheses, so UserFolders::shownPath must leave this temporary
  // path unchanged.
  EXPECT_EQ(fileFailureText(c.code, file), QString::fromUtf8(c.reason) + QStringLiteral(" (") + file + QLatin1Char(')'));
}

// Without prepare the file stays absent. For Missing, lstat then fails, linkOutcome gives -1, and
// ENOENT reads as not found.
const ReasonCase kReasons[] = {
    {"Missing", ENOENT, nullptr, "dosya bulunamadı"},
    {"DanglingLink", ENOENT, [](const QString& file, const QString& folder) { linkTo(folder + "/yok", file); },
     "bağlantı var olmayan bir yeri gösteriyor"},
    {"DanglingLinkNotFollowed", ELOOP, [](const QString& file, const QString& folder) { linkTo(folder + "/yok", file); },
     "bağlantı var olmayan bir yeri gösteriyor"},
    {"LoopOfLinks", ELOOP,
     [](const QString& file, const QString& folder) {
       // The file and b point at each other, so following either ends in ELOOP and gets the loop
       // wording.
       linkTo(folder + "/b", file);
       linkTo(file, folder + "/b");
     },
     "sembolik bağlantılar döngüye giriyor"},
    {"LinkNotFollowed", ELOOP,
     [](const QString& file, const QString& folder) {
       // A real target makes the link resolve to outcome 0, so ELOOP reads as a link not followed.
       writeNewFile(folder + "/gerçek.html", "x");
       linkTo(folder + "/gerçek.html", file);
     },
     "dosyanın yerinde sembolik bağlantı var"},
    {"NoPermission", EACCES, nullptr, "erişim izni yok"},
    {"NotPermitted", EPERM, nullptr, "erişim izni yok"},
    {"NotARegularFile", kNotARegularFile, nullptr, "dosyanın yerinde normal dosya olmayan bir öğe var"},
    {"Folder", EISDIR, nullptr, "dosyanın yerinde bir klasör var"},
    {"FileOnTheWay", ENOTDIR, nullptr, "yoldaki bir klasörün yerinde dosya var"},
    {"NoSpace", ENOSPC, nullptr, "diskte yer kalmadı"},
    {"NoQuota", EDQUOT, nullptr, "diskte yer kalmadı"},
    {"ReadOnly", EROFS, nullptr, "klasör salt okunur"},
    {"HeldLock", EWOULDBLOCK, nullptr, "dosya başka bir süreçte kilitli"},
    {"NoLocks", ENOLCK, nullptr, "dosya sistemi kilitlemeyi desteklemiyor"},
    {"WouldPassTheLimit", EFBIG, nullptr, "dosya boyut sınırını aşardı"},
    {"PastTheLimit", kFileOverLimit, nullptr, "dosya boyut sınırını aşıyor"},
    {"Uncommon", EIO, nullptr, "sistem hatası: Input/output error"},
};

// Test names come from the case names, which must therefore be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Table, FailureReasons, testing::ValuesIn(kReasons),
                         [](const testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

// The sentence names the user's file, never the path the step failed on.
TEST(SystemErrorTest, TheUsersFileIsNamedAndOtherErrorsKeepTheirText) {
  // The message names a hidden download file, but the text must name film.mkv, the file passed in.
  const SystemError error(ENOSPC, "write /home/ada/.kivo-1.download");
  EXPECT_EQ(fileFailureText(error, QStringLiteral("/home/ada/film.mkv"), "test"),
            QStringLiteral("diskte yer kalmadı (/home/ada/film.mkv)"));
  // A runtime_error is no SystemError, so its what() returns without parentheses.
  EXPECT_EQ(fileFailureText(std::runtime_error("başka"), QStringLiteral("/x"), "test"), QStringLiteral("başka"));
}

}  // namespace
