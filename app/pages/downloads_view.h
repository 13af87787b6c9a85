// The page of "kivo://downloads": the title with a header button that
// removes every finished entry, the note, the lines that say the list could
// not be saved or was set aside, the empty state, and one card per entry of
// the profile's download list, newest first (DownloadList, DownloadCard).
// No file on disk is touched. A click on the page where no control is gives
// the page the keys that scroll it and keeps the keyboard's place for the
// next Tab or Shift+Tab. Main thread.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

#include "kit/kit_theme.h"
#include "kit/kivo_bordered_button.h"
#include "model/browser_preferences.h"
#include "pages/download_card.h"
#include "pages/download_list.h"

class DownloadStore;
class PageText;
class QKeyEvent;
class QScrollArea;

class DownloadsView : public QWidget {
  Q_OBJECT
public:
  DownloadsView(DownloadStore& store, bool isPrivate, std::shared_ptr<BrowserPreferences> preferences,
                QWidget* parent = nullptr);

  KivoBorderedButton* clearFinishedButton() const { return m_clearFinished; }
  // The cards made now, in the list's order: those in or near the view.
  const QList<DownloadCard*>& cards() const { return m_list->cards(); }
  DownloadList* list() const { return m_list; }
  QScrollArea* scrollArea() const { return m_area; }
  QWidget* emptyState() const { return m_empty; }
  PageText* errorLine() const { return m_error; }
  // The line that names a download list moved aside at the start.
  PageText* keptAsideLine() const { return m_keptAsideLine; }
  const QString& noteText() const { return m_note; }

protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void refresh();
  // Notes where the keyboard was when a click on the page where no control
  // is gave the page the keys that scroll it; any other move of the focus
  // forgets it.
  void notePlace(QWidget* old, QWidget* now);
  // Moves the focus from the noted place on as `key` (Tab or Shift+Tab)
  // does; answers false when there is no place to go on from.
  bool goOnFromPlace(const QKeyEvent& key);

  QPointer<DownloadStore> m_store;
  std::shared_ptr<BrowserPreferences> m_preferences;
  std::shared_ptr<KitTheme> m_theme;
  QString m_note;
  QScrollArea* m_area = nullptr;
  KivoBorderedButton* m_clearFinished = nullptr;
  PageText* m_error = nullptr;
  PageText* m_keptAsideLine = nullptr;
  QWidget* m_empty = nullptr;
  DownloadList* m_list = nullptr;
  // The control that had the keyboard before a click on the page took it:
  // a card's button by its entry and place, as the card may be let go
  // meanwhile, any other control as it is.
  std::optional<std::pair<QUuid, int>> m_placeButton;
  QPointer<QWidget> m_placeControl;
};
