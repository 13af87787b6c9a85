// Helpers of the downloads page's tests: lists of downloads in a folder of
// their own, the page over them shown as the keyboard meets it, and where
// the page's cards stand.
#pragma once

#include <QApplication>
#include <QHash>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>

#include <fcntl.h>

#include "pages/downloads_view.h"
#include "pages/keyboard_test_support.h"
#include "pages/pages_test_support.h"
#include "platform/file_descriptor.h"
#include "profile/download_store.h"

namespace DownloadsTest {

// Downloads that run until the test lets them end: each waits for its
// cancellation or for finish(), after which it, and every later one, writes
// its file and completes.
class FinishGate {
public:
  void finish() {
    {
      std::lock_guard lock(m_mutex);
      m_finished = true;
    }
    m_changed.notify_all();
  }

  // The transfer of downloads that wait at `gate`.
  static DownloadStore::Transfer transfer(std::shared_ptr<FinishGate> gate) {
    return [gate](const QUrl& source, const QString& staging, const std::optional<QString>&,
                  const std::optional<qint64>&, const DownloadStore::ProgressFunction& progress,
                  std::stop_token stop) -> QUrl {
      {
        std::unique_lock lock(gate->m_mutex);
        if (!gate->m_changed.wait(lock, stop, [&] { return gate->m_finished; }))
          throw std::runtime_error("İptal edildi");
      }
      const QByteArray body("indirilen baytlar");
      FileDescriptor file = FileDescriptor::open(staging, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (!file.isOpen() || file.writeAll(body) != 0 || file.close() != 0)
        throw std::runtime_error("İndirme geçici dosyası yazılamadı");
      progress(body.size(), body.size());
      return source;
    };
  }

private:
  std::mutex m_mutex;
  std::condition_variable_any m_changed;
  bool m_finished = false;
};

// A finished download as the list file keeps it, saved in `folder`.
inline DownloadEntry finishedIn(const QTemporaryDir& folder, const QString& name) {
  DownloadEntry entry;
  entry.id = QUuid::createUuid();
  entry.address = QStringLiteral("https://example.com/") + name;
  entry.destination = QUrl::fromLocalFile(folder.filePath(name));
  entry.state = DownloadEntry::State::Complete;
  entry.received = entry.expected = 2048;
  return entry;
}

// The kinds of list the keyboard tests read.
enum class ListKind {
  Finished,  // every download complete: two buttons a card
  Failed,    // every download failed without a text: one button a card
  Mixed,     // complete, cancelled, and failed with a text of several lines
};

// The `index`th download of a list of `kind`, saved in `folder`.
inline DownloadEntry listEntry(const QTemporaryDir& folder, ListKind kind, int index) {
  DownloadEntry entry = finishedIn(folder, QStringLiteral("rapor-%1.pdf").arg(index));
  if (kind == ListKind::Failed) {
    entry.state = DownloadEntry::State::Failed;
  } else if (kind == ListKind::Mixed && index % 5 == 1) {
    entry.state = DownloadEntry::State::Cancelled;
  } else if (kind == ListKind::Mixed && index % 7 == 3) {
    entry.state = DownloadEntry::State::Failed;
    entry.detail = QStringLiteral("Sunucu bağlantıyı beklenmedik biçimde kapattı; ").repeated(1 + index % 9);
  }
  return entry;
}

// The downloads page as the keyboard meets it: over a list file in a folder
// of its own that starts with `count` downloads of `kind`, where a new
// download runs until it is cancelled or the test lets the downloads
// finish. Whatever still runs at the end is cancelled and waited for, so
// that no job outlives its store.
class KeyboardDownloads {
public:
  KeyboardDownloads(std::shared_ptr<BrowserPreferences> preferences, int count, ListKind kind = ListKind::Finished)
      : KeyboardDownloads(std::move(preferences), [count, kind](const QTemporaryDir& folder) {
          QList<DownloadEntry> entries;
          for (int index = 0; index < count; ++index) entries.append(listEntry(folder, kind, index));
          return entries;
        }) {}
  // The list `entries` makes of downloads saved in the folder.
  KeyboardDownloads(std::shared_ptr<BrowserPreferences> preferences,
                    const std::function<QList<DownloadEntry>(const QTemporaryDir&)>& entries)
      : m_preferences(std::move(preferences)) {
    EXPECT_TRUE(m_folder.isValid());
    m_store = PagesTest::downloads(m_folder.filePath(QStringLiteral("downloads.json")), entries(m_folder));
    m_store->setTransfer(FinishGate::transfer(m_gate));
  }
  ~KeyboardDownloads() {
    m_store->cancelAll();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_store->runningJobs() == 0; }, 60'000));
  }
  KeyboardDownloads(const KeyboardDownloads&) = delete;
  KeyboardDownloads& operator=(const KeyboardDownloads&) = delete;

  DownloadStore& store() { return *m_store; }

  // Starts a download into the folder, which comes to the top of the list.
  void startDownload() {
    m_store->start(QUrl(QStringLiteral("https://example.com/arsiv.zip")),
                   QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("arsiv.zip"))));
  }

  // Lets the downloads started, and those started later, complete.
  void finishDownloads() { m_gate->finish(); }

  // Makes the page and shows it as an active window with nothing focused.
  DownloadsView& show(QSize size = QSize(1200, 800)) {
    m_view = std::make_unique<DownloadsView>(*m_store, false, m_preferences);
    KeyboardTest::show(*m_view, size);
    return *m_view;
  }

private:
  std::shared_ptr<BrowserPreferences> m_preferences;
  QTemporaryDir m_folder;
  std::shared_ptr<FinishGate> m_gate = std::make_shared<FinishGate>();
  std::unique_ptr<DownloadStore> m_store;
  std::unique_ptr<DownloadsView> m_view;
};

// Lets the page finish what a change started: the layout requests, the
// scroll that follows the focus on the next turn of the loop, and the cards
// let go.
inline void settle() {
  for (int round = 0; round < 5; ++round) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Where `widget` stands in the page's view.
inline QRect inView(const DownloadsView& view, const QWidget* widget) {
  return QRect(widget->mapTo(view.scrollArea()->viewport(), QPoint(0, 0)), widget->size());
}

// The cards made, by their entry.
inline QHash<QUuid, DownloadCard*> cardsById(const DownloadsView& view) {
  QHash<QUuid, DownloadCard*> cards;
  for (DownloadCard* card : view.cards()) cards.insert(card->entry().id, card);
  return cards;
}

// The card that holds `widget`; null for none.
inline DownloadCard* cardOf(QWidget* widget) {
  for (QWidget* at = widget; at; at = at->parentWidget()) {
    if (auto* card = qobject_cast<DownloadCard*>(at)) return card;
  }
  return nullptr;
}

// The cards of a page of `store`'s list, wherever it is scrolled: each entry
// whose place meets the view has its card there, whole (as tall as it asks
// to be); the cards made stand in the list's order, 12 apart; no other card
// shows; and far fewer cards are made than the list holds.
inline void expectCardsOfTheView(const DownloadsView& view, const DownloadStore& store) {
  const QList<DownloadEntry>& entries = store.entries();
  const QRect seen = view.scrollArea()->viewport()->rect();
  const QHash<QUuid, DownloadCard*> made = cardsById(view);
  QHash<QUuid, qsizetype> indices;
  for (qsizetype index = 0; index < entries.size(); ++index) indices.insert(entries.at(index).id, index);
  int inSight = 0;
  for (qsizetype index = 0; index < entries.size(); ++index) {
    const QRect place(view.list()->mapTo(view.scrollArea()->viewport(), view.list()->entryRect(index).topLeft()),
                      view.list()->entryRect(index).size());
    if (!place.intersects(seen)) continue;
    ++inSight;
    DownloadCard* card = made.value(entries.at(index).id);
    ASSERT_TRUE(card) << "entry " << index << " in view has no card";
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(inView(view, card), place) << "entry " << index;
    EXPECT_EQ(card->height(), card->hasHeightForWidth() ? card->heightForWidth(card->width())
                                                        : card->sizeHint().height())
        << "entry " << index;
  }
  EXPECT_GT(inSight, 0);
  for (qsizetype at = 1; at < view.cards().size(); ++at) {
    const DownloadCard* above = view.cards().at(at - 1);
    const DownloadCard* below = view.cards().at(at);
    const qsizetype aboveIndex = indices.value(above->entry().id, -1);
    const qsizetype belowIndex = indices.value(below->entry().id, -1);
    EXPECT_LT(aboveIndex, belowIndex);
    if (belowIndex == aboveIndex + 1) {
      EXPECT_EQ(below->y(), above->geometry().bottom() + 1 + DownloadList::kSpacing);
    }
  }
  int shown = 0;
  for (const DownloadCard* card : view.findChildren<DownloadCard*>()) shown += card->isVisible() ? 1 : 0;
  EXPECT_EQ(shown, view.cards().size());
  EXPECT_LE(view.cards().size(), 60);
}

// Where the card of the entry at `index` stands in the page's view, made or
// not.
inline QRect placeInView(const DownloadsView& view, qsizetype index) {
  const QRect place = view.list()->entryRect(index);
  return QRect(view.list()->mapTo(view.scrollArea()->viewport(), place.topLeft()), place.size());
}

// Scrolls the page so that the card of the entry at `index` stands at the
// top of the view, its first `cut` pixels above it.
inline void scrollToEntry(const DownloadsView& view, qsizetype index, int cut) {
  view.scrollArea()->verticalScrollBar()->setValue(
      view.list()->mapTo(view.scrollArea()->widget(), view.list()->entryRect(index).topLeft()).y() + cut);
  settle();
}

}  // namespace DownloadsTest
