// A Kivo session for the tests of the quit that a signal starts: the normal
// start's delegate on the profile of the test-mode folders under $HOME, with
// the session's signals handled as the program does. It records one visit
// whose save waits until a byte arrives on standard input (a slowed disk),
// and starts one download into the folder given as its argument that
// receives 450,000 bytes and then waits until it is stopped. It prints
// "saving" once the save waits, "downloading" once the bytes have arrived,
// and "signalled N" when signal N has started the quit. Test code only.
#include <QApplication>
#include <QStandardPaths>
#include <QUrl>

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stop_token>
#include <string>

#include "chrome/app_delegate.h"
#include "chrome/browser_workspace.h"
#include "network/network_error.h"
#include "platform/quit_signals.h"
#include "profile/browsing_profile.h"
#include "profile/profile_files.h"

namespace {

void announce(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QStandardPaths::setTestModeEnabled(true);
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fputs("usage: kivo-quit-signal-child FOLDER\n", stderr);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  AppDelegate delegate{StartPlan{}};
  delegate.quitOnSessionSignals();
  QObject::connect(QuitSignals::install(), &QuitSignals::quitRequested, [](int signal) {
    const std::string line = "signalled " + std::to_string(signal);
    announce(line.c_str());
  });

  BrowsingProfile& profile = *delegate.workspace().profile();
  profile.history().setFileWriter([](const QByteArray& bytes, const QString& path) {
    announce("saving");
    char go = 0;
    while (::read(STDIN_FILENO, &go, 1) < 0) {
    }
    ProfileFiles::write(bytes, path);
  });
  profile.downloads().setTransfer([](const QUrl&, const QString& staging, const std::optional<QString>&,
                                     const std::optional<qint64>&, const DownloadStore::ProgressFunction& progress,
                                     std::stop_token stop) -> QUrl {
    constexpr qint64 kArrived = 450'000;
    ProfileFiles::write(QByteArray(kArrived, 'k'), staging);
    progress(kArrived, -1);
    announce("downloading");
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    stopped.wait(lock, stop, [] { return false; });
    throw NetworkError::cancellation();
  });
  profile.downloads().start(QUrl(QStringLiteral("https://example.com/file.bin")),
                            QUrl::fromLocalFile(folder + QStringLiteral("/file.bin")));
  profile.history().record(QStringLiteral("https://example.com/visited"), QStringLiteral("Ziyaret"),
                           profile.history().revision());
  return application.exec();
}
