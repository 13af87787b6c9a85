// Times the downloads page over the longest list the store keeps (500
// entries) against a list of 10:
// 1. building the page and its first paint;
// 2. a card in the middle of the view removed with Space on its remove
//    button, until the page has painted the list without it.
// A removal should cost about the same whatever the length of the list.
//
//   kivo-bench-downloads [--rounds N]
//
// Prints medians and maxima; the exit status says only whether it could run.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

#include "../widget_bench_main.h"
#include "pages/downloads_view.h"
#include "pages/pages_test_support.h"
#include "platform/temporary_folder.h"
#include "profile/download_store.h"

namespace {

using namespace WidgetBench;

// Lets the page finish its layout and paint.
void settle(QWidget& view) {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
  view.repaint();
}

struct Figures {
  std::vector<double> builds;
  std::vector<double> removals;
};

// The figures of a page over `count` finished downloads.
bool measure(int count, int rounds, Figures& figures) {
  auto preferences = PagesTest::preferences(QStringLiteral("kivo-bench-downloads"));
  TemporaryFolder folder(QStringLiteral("kivo-bench-downloads-"));
  QList<DownloadEntry> entries;
  for (int index = 0; index < count; ++index) {
    const QString name = QStringLiteral("rapor-%1.pdf").arg(index);
    entries.append(PagesTest::download(folder.path(), name, QStringLiteral("https://example.com/") + name,
                                       DownloadEntry::State::Complete, 2048));
  }
  const QString file = folder.filePath(QStringLiteral("downloads.json"));
  for (int round = 0; round < rounds; ++round) {
    // A fresh list each round, so that every removal meets `count` entries.
    const std::unique_ptr<DownloadStore> store = PagesTest::downloads(file, entries);
    if (store->entries().size() != count) {
      std::fputs("kivo-bench-downloads: the store did not read the list\n", stderr);
      return false;
    }
    const Clock::time_point start = Clock::now();
    DownloadsView view(*store, false, preferences);
    view.resize(1200, 800);
    view.show();
    settle(view);
    figures.builds.push_back(milliseconds(Clock::now() - start));

    // The card at the middle of the view (the list of 10 holds five in
    // view), with the page scrolled to the middle of the list.
    const int middle = count / 2;
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    bar->setValue(view.list()->mapTo(view.scrollArea()->widget(), view.list()->entryRect(middle - 2).topLeft()).y());
    settle(view);
    DownloadCard* card = view.list()->card(middle);
    card->removeButton()->setFocus(Qt::TabFocusReason);
    settle(view);
    const Clock::time_point pressed = Clock::now();
    QTest::keyClick(card->removeButton(), Qt::Key_Space);
    settle(view);
    figures.removals.push_back(milliseconds(Clock::now() - pressed));
    if (store->entries().size() != count - 1) {
      std::fputs("kivo-bench-downloads: the card was not removed\n", stderr);
      return false;
    }
  }
  preferences->storage()->removeAll();
  return true;
}

bool run(int rounds) {
  Figures shortList, longList;
  if (!measure(10, rounds, shortList) || !measure(int(DownloadStore::kEntryLimit), rounds, longList)) return false;
  std::printf("downloads page over %d rounds:\n"
              "  build and paint, 10 entries       %8.2f ms median, %8.2f ms max\n"
              "  build and paint, 500 entries      %8.2f ms median, %8.2f ms max\n"
              "  remove a card, 10 entries         %8.2f ms median, %8.2f ms max\n"
              "  remove a card, 500 entries        %8.2f ms median, %8.2f ms max\n",
              rounds, median(shortList.builds), maximum(shortList.builds), median(longList.builds),
              maximum(longList.builds), median(shortList.removals), maximum(shortList.removals),
              median(longList.removals), maximum(longList.removals));
  return true;
}

}  // namespace

int main(int argc, char** argv) { return runWidgetBench(argc, argv, "kivo-bench-downloads", 10, run); }
