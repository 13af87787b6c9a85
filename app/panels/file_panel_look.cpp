#include "panels/file_panel_look.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "base/byte_size.h"
#include "kit/focus_overlay.h"
#include "kit/focus_ring.h"
#include "kit/kit_style.h"
#include "kit/palette.h"
#include "kit/text_field_focus.h"
#include "panels/file_panel_texts.h"
#include "platform/window_manager.h"

namespace FilePanelLook {

namespace {

// The columns of Qt's file list.
enum Column { kName = 0, kSize = 1, kType = 2, kDate = 3 };

// The widest of `texts` in `metrics`, to the next whole point.
int widest(const QFontMetricsF& metrics, const QStringList& texts) {
  qreal width = 0;
  for (const QString& text : texts) width = std::max(width, metrics.horizontalAdvance(text));
  return int(std::ceil(width));
}

// What the size column shows at its widest: whole bytes below a thousand,
// and a unit's three figures or two with a decimal.
QStringList longestSizes() {
  return {ByteSize::file(999), ByteSize::file(999'000), ByteSize::file(9'900'000), ByteSize::file(999'000'000'000)};
}

// A date of every month, at a two-figure day and hour.
QStringList longestDates() {
  QStringList dates;
  for (int month = 1; month <= 12; ++month)
    dates.append(FilePanelTexts::dateText(QDateTime(QDate(2026, month, 28), QTime(20, 48))));
  return dates;
}

// The types a person meets most in the folders a browser opens from and
// saves into: pages and their parts, pictures, documents, logs, archives,
// packages, disc images, spreadsheets, sound and video, and what has no
// type.
QStringList commonTypes() {
  QStringList types{QCoreApplication::translate("QAbstractFileIconProvider", "Folder")};
  for (const char* type :
       {"text/html", "text/plain", "text/css", "text/csv", "application/json", "text/x-log", "application/pdf",
        "image/png", "image/jpeg", "image/svg+xml", "application/zip", "application/gzip",
        "application/x-compressed-tar", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
        "application/vnd.debian.binary-package", "application/x-cd-image", "audio/mpeg", "video/mp4",
        "application/octet-stream"}) {
    const QString name = FilePanelTexts::typeName(QString::fromLatin1(type));
    if (!name.isEmpty()) types.append(name);
  }
  return types;
}

// The room a cell of `tree` leaves beside its text: the style keeps the
// text this far from either side.
int cellMargin(const QTreeView& tree) {
  return 2 * (tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 1);
}

// The room between the end of a type and the date beside it beyond the
// cells' margins, so that the two read as two columns.
int columnGap(const QTreeView& tree) {
  return QFontMetrics(tree.font()).averageCharWidth() * 2;
}

// The widths the size, type and date columns of `tree` need: as wide as
// their heading and their longest expected value with the room the style
// leaves around a cell's text. None when the list has no such columns.
std::optional<std::array<int, 4>> neededWidths(const QTreeView& tree) {
  const QHeaderView& header = *tree.header();
  if (header.count() <= kDate) return std::nullopt;
  const QFontMetricsF metrics(tree.font());
  const int margin = cellMargin(tree);
  std::array<int, 4> widths{};
  const auto fit = [&](int column, const QStringList& values) {
    widths[column] = std::max(header.sectionSizeHint(column), widest(metrics, values) + margin);
  };
  fit(kSize, longestSizes());
  fit(kType, commonTypes());
  widths[kType] += columnGap(tree);
  fit(kDate, longestDates());
  return widths;
}

// The room the name column keeps at least: a name of some twenty-four letters
// after the file's symbol.
int nameRoom(const QTreeView& tree) {
  return QFontMetrics(tree.font()).averageCharWidth() * 24 + tree.iconSize().width() + 8;
}

// The side bar as wide as its places' names need. A panel too narrow for
// that side bar beside the list's sized columns and the name's room grows,
// as far as its screen allows; where it cannot, a long place name is cut
// before a file's name, size, type or date is.
void fitSidebar(QFileDialog& dialog, const QTreeView& tree, const std::array<int, 4>& needs) {
  auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
  auto* sidebar = dialog.findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
  if (!splitter || !sidebar || splitter->count() != 2) return;
  const auto splitterWidth = [&] {
    const QList<int> sizes = splitter->sizes();
    return sizes.value(0) + sizes.value(1);
  };
  int list = nameRoom(tree) + 2 * tree.frameWidth();
  for (const int column : {kSize, kType, kDate}) list += needs[column];
  const int least = QFontMetrics(sidebar->font()).averageCharWidth() * 10;
  const int wanted = std::max(least, sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + 8);
  const int missing = wanted + list - splitterWidth();
  if (missing > 0) {
    const int most = dialog.screen() ? dialog.screen()->availableGeometry().width() : dialog.width() + missing;
    dialog.resize(std::min(dialog.width() + missing, std::max(most, dialog.width())), dialog.height());
    // The splitter takes its share of the new width now, not at the next
    // layout pass, so that its sizes below divide the whole of it.
    if (dialog.layout()) dialog.layout()->activate();
  }
  const int total = splitterWidth();
  const int width = std::max(least, std::min(wanted, total - list));
  if (width >= total) return;
  splitter->setSizes({width, total - width});
}

// A one-pixel line around the panel, drawn over its margin; shown only
// where the panel draws an edge of its own.
class Edge final : public QWidget {
public:
  explicit Edge(QWidget* panel) : QWidget(panel) {
    setObjectName(QStringLiteral("filePanelEdge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(Palette::edge());
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

// Draws the outline of the application's text fields, square, on the edge
// of `control`, in its palette's highlight (the panel's accent), while it
// has the keyboard, however it came there: over its frame's hairline where
// it has one (a list's, whose rows lie inside it).
void showFocusOutline(QWidget* control) {
  FocusOverlay::attach(
      control, [control] { return control->hasFocus(); },
      [control](QPainter& painter) {
        TextFieldFocus::paint(painter, QRectF(control->rect()), 0, control->palette().color(QPalette::Highlight));
      });
}

// Gives each control of `dialog` that Tab reaches and whose own look shows
// too little of the keyboard a sign of it. Its lists (the side bar, the file
// list in either view), which the application style draws the same with the
// keyboard or without when empty and with a faint frame round one name
// otherwise, take the outline of the fields. Its buttons take the ring of
// the application's buttons when the keyboard brings them the focus: the
// style draws a faint frame on a tool button (hidden under some symbols),
// and the outline it draws on a push button with the keyboard is the one it
// draws on the default button (the panel's "Kaydet" or "Aç") anyway. The
// fields and folder lists show the outline of the accent themselves. The
// lists' own pop-ups are windows of their own, and the list's heading
// takes no focus.
void showFocus(QFileDialog& dialog) {
  // The corners of the application style's buttons.
  constexpr double kButtonRadius = 3;
  for (QWidget* control : dialog.findChildren<QWidget*>()) {
    if (control->window() != &dialog || !(control->focusPolicy() & Qt::TabFocus)) continue;
    if (qobject_cast<QAbstractItemView*>(control)) {
      showFocusOutline(control);
    } else if (qobject_cast<QAbstractButton*>(control)) {
      FocusRing::attach(control, nullptr, kButtonRadius)->takeColoursFromPalette();
    }
  }
}

// Sizes the columns and decides the edge each time the panel is shown, and
// keeps the edge around the panel and the columns across the list as it is
// resized. The type column widens for a type of the folder shown that is
// longer than the common ones, as the list learns the folder's types.
class Look final : public QObject {
public:
  explicit Look(QFileDialog& dialog) : QObject(&dialog), m_dialog(&dialog), m_edge(new Edge(&dialog)) {
    dialog.installEventFilter(this);
    m_refit.setSingleShot(true);
    m_refit.setInterval(0);
    connect(&m_refit, &QTimer::timeout, this, [this] { fitTypes(); });
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The list's viewport is compared as a widget: while the list is being
    // destroyed, its viewport still reports to this filter, and the list is
    // no longer a tree view then.
    if (m_viewport && watched == m_viewport) {
      if (event->type() == QEvent::Resize) placeColumns();
      return false;
    }
    if (watched != m_dialog) return false;
    switch (event->type()) {
      case QEvent::Show:
        if (auto* tree = m_dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
          if (tree != m_tree) {
            m_tree = tree;
            m_viewport = tree->viewport();
            m_viewport->installEventFilter(this);
          }
          watchTypes();
          m_needs = neededWidths(*tree);
          m_commonTypes = m_needs ? (*m_needs)[kType] : 0;
          fitTypes();
          if (!m_shownBefore && m_needs) fitSidebar(*m_dialog, *tree, *m_needs);
          placeColumns();
        }
        m_shownBefore = true;
        m_edge->setVisible(
            hasOwnEdge(QGuiApplication::platformName(), WindowManager::runs()));
        placeEdge();
        break;
      case QEvent::Resize:
        placeEdge();
        break;
      default:
        break;
    }
    return false;
  }

private:
  // Follows the list's model, whose rows and types come in as Qt's file
  // list reads the folder.
  void watchTypes() {
    QAbstractItemModel* model = m_tree->model();
    if (!model || model == m_model) return;
    if (m_model) disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    const auto refit = [this] { m_refit.start(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, refit);
    connect(model, &QAbstractItemModel::dataChanged, this, refit);
    connect(model, &QAbstractItemModel::modelReset, this, refit);
    connect(model, &QAbstractItemModel::layoutChanged, this, refit);
  }

  // Sizes the type column to the widest type of the folder shown, and the
  // common ones, with the room around it. A folder holds few types: each is
  // measured once.
  void fitTypes() {
    if (!m_tree || !m_needs || !m_tree->model()) return;
    const QAbstractItemModel& model = *m_tree->model();
    const QModelIndex root = m_tree->rootIndex();
    const QFontMetricsF metrics(m_tree->font());
    if (metrics.height() != m_measuredHeight) {
      m_typeWidths.clear();
      m_measuredHeight = metrics.height();
    }
    const int room = cellMargin(*m_tree) + columnGap(*m_tree);
    int type = m_commonTypes;
    for (int row = 0, rows = model.rowCount(root); row < rows; ++row) {
      const QString text = model.index(row, kType, root).data().toString();
      auto known = m_typeWidths.constFind(text);
      if (known == m_typeWidths.constEnd())
        known = m_typeWidths.insert(text, int(std::ceil(metrics.horizontalAdvance(text))) + room);
      type = std::max(type, *known);
    }
    if (type == (*m_needs)[kType]) return;
    (*m_needs)[kType] = type;
    placeColumns();
  }

  void placeEdge() {
    m_edge->setGeometry(m_dialog->rect());
    m_edge->raise();
  }

  // The size, type and date columns as wide as they need, and the name the
  // rest of the list's width, following it; of the width the list has
  // beyond what every column needs, the type column takes a share, for the
  // long names of less common types.
  void placeColumns() {
    if (!m_tree || !m_needs) return;
    QHeaderView& header = *m_tree->header();
    const std::array<int, 4>& needs = *m_needs;
    const int spare =
        m_tree->viewport()->width() - nameRoom(*m_tree) - needs[kSize] - needs[kType] - needs[kDate];
    header.setStretchLastSection(false);
    header.setSectionResizeMode(kName, QHeaderView::Stretch);
    for (const int column : {kSize, kDate}) header.resizeSection(column, needs[column]);
    header.resizeSection(kType, needs[kType] + std::max(0, spare) / kTypeShare);
  }

  // The type column takes one part in this many of the spare width.
  static constexpr int kTypeShare = 3;

  QPointer<QTreeView> m_tree;
  QPointer<QWidget> m_viewport;
  QPointer<QAbstractItemModel> m_model;
  std::optional<std::array<int, 4>> m_needs;
  QTimer m_refit;
  // What the common types need of the type column, and what each type met
  // needs, measured at the list font's height.
  int m_commonTypes = 0;
  QHash<QString, int> m_typeWidths;
  qreal m_measuredHeight = 0;
  QFileDialog* m_dialog;
  Edge* m_edge;
  bool m_shownBefore = false;
};

// The title of a question where no window manager draws one: the
// question's title in the panel font, bold, across its top, over a line.
class QuestionTitle final : public QLabel {
public:
  explicit QuestionTitle(QMessageBox& question) : QLabel(question.windowTitle(), &question) {
    setObjectName(QStringLiteral("filePanelQuestionTitle"));
    QFont bold = KitStyle::filePanelFont();
    bold.setBold(true);
    setFont(bold);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(12, 0, 12, 1);
    setFixedHeight(fontMetrics().height() + 14);
    question.installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) setFixedWidth(static_cast<QWidget*>(watched)->width());
    return false;
  }
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Palette::edge());
    painter.drawLine(0, height() - 1, width(), height() - 1);
  }
};

}  // namespace

void frameQuestion(QMessageBox& question) {
  if (!hasOwnEdge(QGuiApplication::platformName(), WindowManager::runs())) return;
  auto* title = new QuestionTitle(question);
  title->move(0, 0);
  // The question's own content starts under the title.
  QMargins margins = question.contentsMargins();
  margins.setTop(margins.top() + title->height());
  question.setContentsMargins(margins);
  auto* edge = new Edge(&question);
  edge->show();
  // The edge lies over the whole question, above everything else in it.
  class Follow final : public QObject {
  public:
    Follow(QWidget& question, QWidget& edge) : QObject(&edge), m_edge(edge) { question.installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        m_edge.setGeometry(static_cast<QWidget*>(watched)->rect());
        m_edge.raise();
      }
      return false;
    }

  private:
    QWidget& m_edge;
  };
  new Follow(question, *edge);
}

void apply(QFileDialog& dialog) {
  // Once Qt has built and sized the dialog with the application's default
  // font, and before it is shown: the columns are sized by it.
  dialog.setFont(KitStyle::filePanelFont());
  new Look(dialog);
  showFocus(dialog);
}

bool hasOwnEdge(const QString& platformName, std::optional<bool> managerRuns) {
  return platformName == QLatin1String("xcb") && managerRuns == false;
}

}  // namespace FilePanelLook
