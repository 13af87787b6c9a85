#include "pages/download_list.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "pages/download_card.h"
#include "pages/page_widgets.h"
#include "profile/download_store.h"

namespace {

// Drops what `layout` and the layouts in it know of their items' sizes: a
// widget that never shows tells its layouts nothing of children it shows or
// hides.
void forgetSizes(QLayout* layout) {
  for (int index = 0; index < layout->count(); ++index) {
    if (QLayout* inner = layout->itemAt(index)->layout()) forgetSizes(inner);
  }
  layout->invalidate();
}

// The height a card takes at `width`, as a column of cards gives it.
int cardHeight(QWidget& card, int width) {
  if (!card.isVisible()) forgetSizes(card.layout());
  return card.hasHeightForWidth() ? card.heightForWidth(width) : card.sizeHint().height();
}

// The kind of buttons a card of `entry` shows, which sets the width left to
// its text.
int buttonKind(const DownloadEntry& entry) {
  if (entry.state == DownloadEntry::State::Running) return 0;
  return entry.state == DownloadEntry::State::Complete ? 1 : 2;
}

}  // namespace

DownloadList::DownloadList(DownloadStore& store, std::shared_ptr<BrowserPreferences> preferences, QScrollArea& area,
                           QWidget* before, QWidget* parent)
    : QWidget(parent), m_store(&store), m_preferences(std::move(preferences)), m_area(&area), m_before(before) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The measuring card sits in the list, so that it draws its texts with
  // the fonts and style the cards have, but never shows.
  m_measure = new DownloadCard(store, m_preferences, this);
  m_measure->hide();
  // The cards made take the answer themselves (DownloadCard); an entry
  // whose card was let go while it waited takes it here.
  connect(&store, &DownloadStore::revealFailed, this, [this](const QUrl& destination) {
    bool grew = false;
    for (auto it = m_revealAsked.begin(); it != m_revealAsked.end();) {
      const qsizetype index = m_index.value(*it, -1);
      if (index < 0 || m_entries.at(index).destination != destination) {
        ++it;
        continue;
      }
      m_revealFailed.insert(*it);
      it = m_revealAsked.erase(it);
      grew = true;
    }
    if (grew) relayout();
  });
  connect(area.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    viewMoved();
    updateCards();
  });
  area.viewport()->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // The card the keyboard moves to brings its neighbours, so that the
    // next Tab, Shift+Tab or removal finds the card it goes to.
    if ((now && isAncestorOf(now)) || (old && isAncestorOf(old))) updateCards();
    showFocusedCard(old, now);
  });
}

void DownloadList::showFocusedCard(QWidget* old, QWidget* now) {
  if (!now || !isAncestorOf(now)) return;
  // As the page's own follower of the focus does: a press of the pointer
  // focuses what is in sight already, and the focus that comes back with
  // the window finds the page where the user left it.
  if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
  if (!old || old->window() != now->window()) return;
  const auto show = [this](QWidget* control) {
    const std::optional<std::pair<QUuid, int>> place = buttonPlace(control);
    if (!place) return;
    const qsizetype index = m_index.value(place->first, -1);
    if (index >= 0) bringIntoView(index);
  };
  // The page's follower brings the button itself into view, with a margin
  // that may leave the card's lower part out: the whole card comes after
  // it, now and once more when the page has its final height.
  show(now);
  QMetaObject::invokeMethod(
      this,
      [show, target = QPointer<QWidget>(now)] {
        if (target && target->window()->focusWidget() == target) show(target);
      },
      Qt::QueuedConnection);
}

void DownloadList::setEntries(const QList<DownloadEntry>& entries) {
  std::optional<std::pair<QUuid, int>> focused;
  if (const qsizetype index = focusedIndex(); index >= 0) {
    if (const std::optional<int> place = madeCard(index)->focusedButton())
      focused = {m_entries.at(index).id, *place};
  }
  const Sight seen = sight();
  const QList<DownloadEntry> old = std::exchange(m_entries, entries);
  m_index.clear();
  m_index.reserve(m_entries.size());
  for (qsizetype index = 0; index < m_entries.size(); ++index) m_index.insert(m_entries.at(index).id, index);
  QList<DownloadCard*> gone;
  {
    // A card's own focus hand-over (DownloadCard::setEntry) waits for the
    // list to be whole again.
    QScopedValueRollback<bool> updating(m_updating, true);
    for (auto it = m_made.begin(); it != m_made.end();) {
      const auto found = m_index.constFind(it.key());
      if (found == m_index.cend()) {
        gone.append(it.value());
        it = m_made.erase(it);
        continue;
      }
      it.value()->setEntry(m_entries.at(*found));
      ++it;
    }
    if (place()) keep(seen);
    // The card that held the keyboard went: the focus moves on before the
    // card goes, which would hand it on along the Tab chain.
    if (focused && !m_index.contains(focused->first)) {
      qsizetype index = 0;
      while (index < old.size() && old.at(index).id != focused->first) ++index;
      focusAfterRemoval(old, index, focused->second);
    }
  }
  for (DownloadCard* card : gone) discard(card);
  // What the page knew of a folder that could not be shown goes with its
  // entry.
  const auto listed = [this](const QUuid& id) { return m_index.contains(id); };
  m_revealAsked.removeIf([&](const QUuid& id) { return !listed(id); });
  m_revealFailed.removeIf([&](const QUuid& id) { return !listed(id); });
  // The order of the cards changes with the list's, also when no card
  // comes or goes.
  m_orderStale = true;
  updateCards();
}

DownloadCard* DownloadList::card(qsizetype index) {
  if (index < 0 || index >= m_entries.size()) return nullptr;
  if (DownloadCard* made = madeCard(index)) return made;
  DownloadCard* card = make(index);
  orderCards();
  return card;
}

DownloadCard* DownloadList::madeCard(qsizetype index) const {
  return m_made.value(m_entries.at(index).id, nullptr);
}

QRect DownloadList::entryRect(qsizetype index) const {
  if (index < 0 || index >= qsizetype(m_tops.size())) return {};
  return QRect(0, m_tops.at(index), width(), m_heights.at(index));
}

int DownloadList::entryHeight(qsizetype index, int width) const {
  if (DownloadCard* card = madeCard(index)) return cardHeight(*card, width);
  const DownloadEntry& entry = m_entries.at(index);
  Shape shape{buttonKind(entry), m_revealFailed.contains(entry.id), entry.detail};
  // The heights of a few widths are kept: those a layout asks about on its
  // way to the one it gives.
  if (!m_shapeHeights.contains(width) && m_shapeHeights.size() >= 4) m_shapeHeights.clear();
  QHash<Shape, int>& heights = m_shapeHeights[width];
  const auto found = heights.constFind(shape);
  if (found != heights.cend()) return *found;
  m_measure->setEntry(entry);
  m_measure->setRevealNoticeShown(shape.notice);
  const int height = cardHeight(*m_measure, width);
  heights.insert(std::move(shape), height);
  return height;
}

int DownloadList::heightForWidth(int width) const {
  if (width == m_width) return m_total;
  int total = 0;
  for (qsizetype index = 0; index < m_entries.size(); ++index) total += entryHeight(index, width);
  return total + kSpacing * int(std::max<qsizetype>(m_entries.size() - 1, 0));
}

QSize DownloadList::sizeHint() const { return QSize(0, heightForWidth(width())); }

QSize DownloadList::minimumSizeHint() const { return QSize(0, 0); }

bool DownloadList::place() {
  m_width = width();
  const auto count = std::size_t(m_entries.size());
  const std::vector<int> heights = m_heights;
  m_tops.resize(count);
  m_heights.resize(count);
  int top = 0;
  for (std::size_t index = 0; index < count; ++index) {
    m_tops[index] = top;
    m_heights[index] = entryHeight(qsizetype(index), m_width);
    top += m_heights[index] + kSpacing;
  }
  for (auto it = m_made.cbegin(); it != m_made.cend(); ++it) {
    const qsizetype index = m_index.value(it.key());
    it.value()->setGeometry(entryRect(index));
  }
  const int total = count > 0 ? top - kSpacing : 0;
  if (total != m_total) {
    m_total = total;
    updateGeometry();
  }
  return heights != m_heights;
}

void DownloadList::relayout() {
  const Sight seen = sight();
  if (place()) keep(seen);
  updateCards();
}

QRect DownloadList::placeInPage(qsizetype index) const {
  const QRect place = entryRect(index);
  return QRect(mapTo(m_area->widget(), place.topLeft()), place.size());
}

bool DownloadList::whollyInView(qsizetype index) const {
  const QRect view(QPoint(0, m_area->verticalScrollBar()->value()), m_area->viewport()->size());
  const QRect place = placeInPage(index);
  return place.top() >= view.top() && place.bottom() <= view.bottom();
}

DownloadList::Sight DownloadList::sight() const {
  Sight seen;
  if (m_entries.isEmpty() || m_tops.size() != std::size_t(m_entries.size())) return seen;
  const qsizetype focused = focusedIndex();
  if (focused >= 0 && whollyInView(focused)) seen.focused = m_entries.at(focused).id;
  // At the page's top the user sees the page from its start: a new
  // download shows at the top of the list, where the user looks for it,
  // and the cards under it move down.
  const QScrollBar* bar = m_area->verticalScrollBar();
  if (bar->value() <= bar->minimum()) return seen;
  // Scrolled away from the top by as little as a pixel, the user looks at
  // the cards, which stay: those the list held in place until now, so that
  // a download that came in above them, partly in view under the page's
  // top, moves none of them when its card changes or goes.
  if (m_held) {
    seen.held = *m_held;
    return seen;
  }
  // The view in the list's own coordinates.
  const int top = bar->value() - mapTo(m_area->widget(), QPoint(0, 0)).y();
  const int bottom = top + m_area->viewport()->height();
  for (qsizetype index = 0; index < m_entries.size(); ++index) {
    const int cardTop = m_tops[std::size_t(index)];
    if (cardTop >= bottom) break;
    if (cardTop + m_heights[std::size_t(index)] <= top) continue;
    if (seen.held.inView.isEmpty()) seen.held.top = cardTop - top;
    seen.held.inView.append(m_entries.at(index).id);
  }
  return seen;
}

void DownloadList::keep(const Sight& seen) {
  m_held.reset();
  if (seen.held.inView.isEmpty() && !seen.focused) return;
  QScopedValueRollback<bool> keeping(m_keeping, true);
  fitArea();
  QScrollBar* bar = m_area->verticalScrollBar();
  // The cards above a change stay; a card that went leaves its place to
  // the one under it.
  const QList<QUuid>& inView = seen.held.inView;
  for (qsizetype at = 0; at < inView.size(); ++at) {
    const qsizetype index = m_index.value(inView.at(at), -1);
    if (index < 0) continue;
    bar->setValue(placeInPage(index).top() - seen.held.top);
    // Where it stands now, the card stays through the changes that follow;
    // a page too short to hold it there shows what is in view then.
    if (placeInPage(index).top() - bar->value() == seen.held.top) m_held = Held{inView.mid(at), seen.held.top};
    break;
  }
  if (seen.focused) {
    const qsizetype index = m_index.value(*seen.focused, -1);
    if (index >= 0 && !whollyInView(index)) {
      bringIntoView(index);
      m_held.reset();
    }
  }
}

void DownloadList::viewMoved() {
  if (!m_keeping) m_held.reset();
}

void DownloadList::fitArea() {
  // The layouts between the list and the area's widget learn of the new
  // height; the area then sizes its widget and its scroll bar, which lays
  // the page out down to the list.
  for (QWidget* widget = this; widget && widget != m_area->widget(); widget = widget->parentWidget()) {
    widget->updateGeometry();
  }
  QEvent request(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(m_area, &request);
  // A page whose height did not change is not resized: its layouts place
  // what moved inside it.
  QList<QWidget*> chain;
  for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
    chain.prepend(widget);
    if (widget == m_area->widget()) break;
  }
  for (QWidget* widget : chain) {
    if (QLayout* layout = widget->layout()) layout->activate();
  }
}

void DownloadList::bringIntoView(qsizetype index) {
  QScrollBar* bar = m_area->verticalScrollBar();
  const QRect place = placeInPage(index).adjusted(0, -kSpacing, 0, kSpacing);
  const int visible = m_area->viewport()->height();
  int value = bar->value();
  if (place.bottom() >= value + visible) value = place.bottom() + 1 - visible;
  // A card taller than the view shows its top, where its buttons are.
  if (place.top() < value) value = place.top();
  bar->setValue(value);
}

std::optional<std::pair<QUuid, int>> DownloadList::buttonPlace(const QWidget* widget) const {
  if (!widget) return std::nullopt;
  for (auto it = m_made.cbegin(); it != m_made.cend(); ++it) {
    const std::array<QAbstractButton*, 3> all = it.value()->buttons();
    for (int place = 0; place < int(all.size()); ++place) {
      if (all[place] == widget) return std::pair{it.key(), place};
    }
  }
  return std::nullopt;
}

QAbstractButton* DownloadList::button(const QUuid& id, int place) {
  DownloadCard* made = card(m_index.value(id, -1));
  if (!made) return nullptr;
  if (QAbstractButton* shown = made->shownButton(place)) return shown;
  for (QAbstractButton* shown : made->buttons()) {
    if (shown->isVisibleTo(made)) return shown;
  }
  return nullptr;
}

void DownloadList::updateCards() {
  if (m_updating) return;
  QScopedValueRollback<bool> updating(m_updating, true);
  if (m_entries.isEmpty()) {
    if (m_orderStale) orderCards();
    return;
  }
  if (m_tops.size() != std::size_t(m_entries.size())) place();
  const qsizetype count = m_entries.size();
  // The part in view, in the list's own coordinates, and a page's worth
  // (at least a few cards) above and below it. A card near enough is made;
  // one that went twice as far is let go, so that a small scroll back and
  // forth makes none.
  QWidget* viewport = m_area->viewport();
  const QRect view(mapFrom(viewport, QPoint(0, 0)), viewport->size());
  const int near = std::max(viewport->height(), 600);
  const auto first = [&](int y) {
    // The first entry whose card reaches below `y`.
    qsizetype low = 0, high = count;
    while (low < high) {
      const qsizetype middle = (low + high) / 2;
      if (m_tops[middle] + m_heights[middle] > y) high = middle;
      else low = middle + 1;
    }
    return low;
  };
  const auto past = [&](int y) {
    // The first entry whose card starts below `y`.
    return qsizetype(std::upper_bound(m_tops.begin(), m_tops.end(), y) - m_tops.begin());
  };
  const qsizetype makeFrom = first(view.top() - near), makeTo = past(view.bottom() + near);
  const qsizetype keepFrom = first(view.top() - 2 * near), keepTo = past(view.bottom() + 2 * near);
  const qsizetype focused = focusedIndex();
  const auto always = [&](qsizetype index) {
    return index == 0 || index == count - 1 || (focused >= 0 && std::abs(index - focused) <= 1);
  };
  bool changed = false;
  for (auto it = m_made.begin(); it != m_made.end();) {
    const qsizetype index = m_index.value(it.key());
    if ((index >= keepFrom && index < keepTo) || always(index)) {
      ++it;
      continue;
    }
    discard(it.value());
    it = m_made.erase(it);
    changed = true;
  }
  const auto want = [&](qsizetype index) {
    if (index < 0 || index >= count || madeCard(index)) return;
    make(index);
    changed = true;
  };
  for (qsizetype index = makeFrom; index < makeTo; ++index) want(index);
  want(0);
  want(count - 1);
  if (focused >= 0) {
    want(focused - 1);
    want(focused + 1);
  }
  if (changed || m_orderStale) orderCards();
}

DownloadCard* DownloadList::make(qsizetype index) {
  auto* card = new DownloadCard(*m_store, m_preferences, this);
  const DownloadEntry& entry = m_entries.at(index);
  card->setEntry(entry);
  // The made card keeps what the list kept of its entry's "show in the
  // file manager" until it is let go again.
  card->setRevealAsked(m_revealAsked.remove(entry.id));
  card->setRevealNoticeShown(m_revealFailed.remove(entry.id));
  m_made.insert(entry.id, card);
  // A card's height is its own once made; it is the one measured for its
  // kind, so nothing under it moves.
  card->setGeometry(entryRect(index));
  card->show();
  return card;
}

void DownloadList::discard(DownloadCard* card) {
  // A folder that could not be shown is said again when the card comes
  // back, and an answer still to come reaches it then.
  const QUuid id = card->entry().id;
  if (card->revealAsked()) m_revealAsked.insert(id);
  if (!card->revealNotice()->isHidden()) m_revealFailed.insert(id);
  card->hide();
  // This may run inside one of the card's buttons.
  card->deleteLater();
}

qsizetype DownloadList::focusedIndex() const {
  const QWidget* focus = window()->focusWidget();
  if (!focus || !isAncestorOf(focus)) return -1;
  for (auto it = m_made.cbegin(); it != m_made.cend(); ++it) {
    if (it.value()->isAncestorOf(focus)) return m_index.value(it.key(), -1);
  }
  return -1;
}

void DownloadList::orderCards() {
  m_orderStale = false;
  QList<std::pair<qsizetype, DownloadCard*>> ordered;
  ordered.reserve(m_made.size());
  for (auto it = m_made.cbegin(); it != m_made.cend(); ++it) ordered.append({m_index.value(it.key()), it.value()});
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  m_cards.clear();
  // A card made later than those under it would come last in the Tab
  // chain: the chain follows the list.
  QWidget* previous = m_before;
  for (const auto& [index, card] : ordered) {
    m_cards.append(card);
    for (QAbstractButton* button : card->buttons()) {
      if (previous) QWidget::setTabOrder(previous, button);
      previous = button;
    }
  }
}

void DownloadList::focusAfterRemoval(const QList<DownloadEntry>& old, qsizetype index, int place) {
  // The others, the cards after the removed one first, nearest first.
  QList<qsizetype> neighbours;
  const auto add = [&](qsizetype at) {
    const auto found = m_index.constFind(old.at(at).id);
    if (found != m_index.cend()) neighbours.append(*found);
  };
  for (qsizetype at = index + 1; at < old.size(); ++at) add(at);
  for (qsizetype at = index - 1; at >= 0; --at) add(at);
  // "İptal" shows only on a running download: it is never a landing place.
  constexpr int kCancel = 0;
  std::optional<std::pair<qsizetype, int>> target;
  // The same button on the nearest card that shows it.
  for (const qsizetype neighbour : neighbours) {
    if (place != kCancel && !target && DownloadCard::shows(m_entries.at(neighbour), place))
      target = {neighbour, place};
  }
  // Else any other button of the nearest card that has one.
  for (const qsizetype neighbour : neighbours) {
    for (int other = kCancel + 1; other < 3 && !target; ++other) {
      if (DownloadCard::shows(m_entries.at(neighbour), other)) target = {neighbour, other};
    }
  }
  if (target) {
    if (DownloadCard* made = card(target->first)) {
      made->takeFocus(target->second);
      return;
    }
  }
  // Else the page's first control.
  if (m_before) m_before->setFocus(Qt::OtherFocusReason);
}

bool DownloadList::event(QEvent* event) {
  // A card grew or shrank (a notice under it, a failure text).
  if (event->type() == QEvent::LayoutRequest) {
    relayout();
    return true;
  }
  return QWidget::event(event);
}

bool DownloadList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_area->viewport() && event->type() == QEvent::Resize) {
    viewMoved();
    updateCards();
  }
  return QWidget::eventFilter(watched, event);
}

void DownloadList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  viewMoved();
  if (event->size().width() != m_width) place();
  updateCards();
}

void DownloadList::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  viewMoved();
  updateCards();
}
