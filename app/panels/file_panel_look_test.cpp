#include "panels/file_panel_look.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QStyle>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/kit_style.h"
#include "kit/kit_test_support.h"
#include "kit/palette.h"
#include "panels/file_panel_texts.h"
#include "panels/open_panel.h"
#include "panels/panels_test_support.h"
#include "panels/save_panel.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "platform/testing/turkish_catalogue.h"
#include "platform/event_wait.h"
#include "platform/testing/window_keyboard.h"
#include "platform/window_manager.h"

namespace {

// The save panel shown now.
QPointer<QFileDialog> shownDialog() {
  QPointer<QFileDialog> dialog;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible()) dialog = found;
  }
  return dialog;
}

// Each panel, as the application shows it, at its own size: for `window`,
// or free-standing without one.
struct Panel {
  const char* name;
  std::function<QPointer<QFileDialog>(const QString& folder, QWidget* window)> show;
};

const Panel kPanels[] = {
    {"open",
     [](const QString&, QWidget* window) {
       return QPointer<QFileDialog>(OpenPanel::begin([](const QString&) {}, window, SessionKind::Normal));
     }},
    {"save",
     [](const QString& folder, QWidget* window) {
       FileDialogSavePanel panel(SessionKind::Normal);
       panel.begin({QStringLiteral("Dosyayı indir"), QStringLiteral("example.com kaynağından indirilecek."),
                    QStringLiteral("a.zip"), folder, true},
                   window, [](const std::optional<QUrl>&) {});
       return shownDialog();
     }},
};

// A folder of the files a person keeps beside downloads: a log, a disc
// image, pages, documents, pictures, archives, a spreadsheet, a file of no
// known type, a long Turkish name and a folder, changed in each month of the
// year, of the longest sizes below a thousand bytes, kilobytes and
// megabytes.
class CommonFolder {
public:
  CommonFolder() : m_folder(QStringLiteral("kivo-file-panel-look-test-")) {
    const QStringList names{QStringLiteral("kivo.log"),     QStringLiteral("kurulum.iso"),
                            QStringLiteral("sayfa.html"),   QStringLiteral("notlar.txt"),
                            QStringLiteral("rapor.pdf"),    QStringLiteral("ekran.png"),
                            QStringLiteral("fotoğraf.jpg"), QStringLiteral("arşiv.zip"),
                            QStringLiteral("stil.css"),     QStringLiteral("tablo.csv"),
                            QStringLiteral("veri"),         QStringLiteral("uygulama-çıktısı-öğüşçü.html"),
                            QStringLiteral("bütçe.xlsx"),   QStringLiteral("yedek.tar.gz")};
    const qint64 sizes[] = {999, 999'000, 9'900'000};
    for (int index = 0; index < names.size(); ++index) {
      QFile file(m_folder.filePath(names.at(index)));
      EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << names.at(index).toStdString();
      // Bytes that content sniffing takes for no known type.
      file.write(names.at(index) == QLatin1String("veri") ? QByteArray("\x01\x02\x03\x00\xfe", 5) : QByteArray("a"));
      // Sparse, so that megabytes cost nothing.
      file.resize(sizes[index % 3]);
      file.setFileTime(QDateTime(QDate(2026, index % 12 + 1, 28), QTime(20, 48)), QFileDevice::FileModificationTime);
    }
    QDir(m_folder.path()).mkdir(QStringLiteral("klasör"));
    m_count = int(names.size()) + 1;
  }

  const QString& path() const { return m_folder.path(); }
  int count() const { return m_count; }

private:
  TemporaryFolder m_folder;
  int m_count = 0;
};

// The columns of the panel's file list.
enum Column { kName = 0, kSize = 1, kType = 2, kDate = 3 };

// Shows `folder` in `dialog` and waits until its list shows every entry of
// it, each with its type.
bool showFolder(QFileDialog& dialog, const CommonFolder& folder) {
  dialog.setDirectory(folder.path());
  const auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!tree) return false;
  return runEventsUntil(
      [&] {
        const QAbstractItemModel& model = *tree->model();
        if (model.rowCount(tree->rootIndex()) != folder.count()) return false;
        for (int row = 0; row < folder.count(); ++row) {
          if (model.index(row, kType, tree->rootIndex()).data().toString().isEmpty()) return false;
        }
        return true;
      },
      std::chrono::seconds(20));
}

// Every cell of `tree` reads whole: the style draws a cell's text this far
// inside either side of the cell and cuts it where it does not fit there,
// and sets a name after its file's symbol, as far in. A type ends at least a
// letter's width before the date beside it begins, so that the two do not
// run together. The headings are whole too, and the columns side by side fit
// the list, so that nothing scrolls sideways.
void expectEveryCellWhole(const QTreeView& tree) {
  const QHeaderView& header = *tree.header();
  ASSERT_EQ(header.count(), 4);
  const int margin = tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 1;
  const QFontMetricsF metrics(tree.font());
  const QAbstractItemModel& model = *tree.model();
  int total = 0;
  for (int column = kName; column <= kDate; ++column) {
    const QString heading = model.headerData(column, Qt::Horizontal).toString();
    SCOPED_TRACE(heading.toStdString());
    EXPECT_GE(header.sectionSize(column), header.sectionSizeHint(column)) << "the heading is whole";
    const int symbol = column == kName ? tree.iconSize().width() + 2 * margin : 0;
    const int room = header.sectionSize(column) - symbol - 2 * margin;
    // Beyond the cell's own margin and the next cell's.
    const int gap = column == kType ? QFontMetrics(tree.font()).averageCharWidth() : 0;
    for (int row = 0; row < model.rowCount(tree.rootIndex()); ++row) {
      const QString text = model.index(row, column, tree.rootIndex()).data().toString();
      EXPECT_LE(metrics.horizontalAdvance(text), room - gap) << text.toStdString();
    }
    total += header.sectionSize(column);
  }
  EXPECT_LE(total, tree.viewport()->width()) << "nothing scrolls sideways";
}

// The side bar's first place, "Bilgisayar", reads whole: the panel grows for
// it beside the list's columns. (A long folder name may still be cut where
// the screen leaves the panel no more room.)
void expectEveryPlaceWhole(const QFileDialog& dialog) {
  const auto* sidebar = dialog.findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
  ASSERT_NE(sidebar, nullptr);
  const QAbstractItemModel& model = *sidebar->model();
  bool found = false;
  for (int row = 0; row < model.rowCount(); ++row) {
    const QModelIndex place = model.index(row, 0);
    if (place.data().toString() != QStringLiteral("Bilgisayar")) continue;
    found = true;
    EXPECT_GE(sidebar->viewport()->width(), sidebar->sizeHintForIndex(place).width());
  }
  EXPECT_TRUE(found) << "the side bar names the computer";
}

// At the size each panel opens with, in Kivo's own font, every cell of a
// folder of common files reads whole: the log's and the disc image's types,
// the widest month's date, the longest sizes and a long Turkish name. A
// panel made wider keeps them whole and shares the width it gains between
// the names and the types.
TEST(FilePanelLookTest, EveryColumnReadsWholeAtTheDefaultSizeAndWider) {
  const TurkishCatalogue turkish;
  ASSERT_TRUE(turkish);
  const CommonFolder folder;
  for (const Panel& panel : kPanels) {
    SCOPED_TRACE(panel.name);
    const QPointer<QFileDialog> dialog = panel.show(folder.path(), nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QFontInfo(dialog->font()).family(), QStringLiteral("Inter"));
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(QFontInfo(tree->font()).family(), QStringLiteral("Inter"));
    ASSERT_TRUE(showFolder(*dialog, folder));
    const QAbstractItemModel& model = *tree->model();
    QStringList types;
    for (int row = 0; row < folder.count(); ++row)
      types.append(model.index(row, kType, tree->rootIndex()).data().toString());
    QStringList expected{QStringLiteral("uygulama günlüğü"), QStringLiteral("ham CD görüntüsü"),
                         QStringLiteral("bilinmeyen"), QStringLiteral("Klasör")};
    // The long names of a spreadsheet's and a compressed archive's types
    // ("Excel 2007 çalışma sayfası", "Tar arşivi (gzip ile sıkıştırılmış)"),
    // as this system's database words them.
    for (const char* mime : {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                             "application/x-compressed-tar"}) {
      expected.append(FilePanelTexts::typeName(QString::fromLatin1(mime)));
      ASSERT_GE(expected.last().size(), 20) << mime;
    }
    for (const QString& type : expected)
      EXPECT_TRUE(types.contains(type)) << type.toStdString() << " in " << types.join(", ").toStdString();
    {
      SCOPED_TRACE("at the default size");
      expectEveryCellWhole(*tree);
      expectEveryPlaceWhole(*dialog);
    }

    // Under a window manager the panel's size is the manager's to give: what
    // it answered to the panel's first showing is taken before the list is
    // measured, and its answer to the resize before the list is measured
    // again.
    const auto settle = [] {
      QGuiApplication::sync();
      QApplication::processEvents();
    };
    settle();
    const QHeaderView& header = *tree->header();
    const int name = header.sectionSize(kName);
    const int type = header.sectionSize(kType);
    const int list = tree->viewport()->width();
    dialog->resize(dialog->width() + 250, dialog->height());
    ASSERT_TRUE(runEventsUntil([&] { return tree->viewport()->width() > list + 125; }, std::chrono::seconds(10)));
    settle();
    ASSERT_TRUE(runEventsUntil([&] { return tree->viewport()->width() > list + 125; }, std::chrono::seconds(10)));
    {
      SCOPED_TRACE("250 wider");
      expectEveryCellWhole(*tree);
    }
    const int gained = tree->viewport()->width() - list;
    EXPECT_GE(header.sectionSize(kType) - type, gained / 5) << "the type takes a share of the width gained";
    EXPECT_GE(header.sectionSize(kName) - name, gained / 2) << "the name takes the most of it";
    PanelsTest::end(dialog);
  }
}

// Where no window manager frames a window (plain X), a panel draws a
// one-pixel edge of its own around it; under a window manager, and where no
// window system frames anything (offscreen), none.
TEST(FilePanelLookTest, DrawsAnEdgeOnlyWhereNothingFramesIt) {
  const struct {
    const char* platform;
    std::optional<bool> manager;
    bool edge;
  } rules[] = {
      {"xcb", false, true},       {"xcb", true, false},       {"xcb", std::nullopt, false},
      {"offscreen", std::nullopt, false}, {"wayland", std::nullopt, false},
  };
  for (const auto& rule : rules) {
    EXPECT_EQ(FilePanelLook::hasOwnEdge(QString::fromLatin1(rule.platform), rule.manager), rule.edge)
        << rule.platform << " " << (rule.manager ? (*rule.manager ? "manager" : "none") : "unknown");
  }

  // The panels as shown here, on the platform this run has: the corners of
  // each are the edge's grey where it draws one, and its own background
  // where it does not.
  const bool edge = FilePanelLook::hasOwnEdge(QGuiApplication::platformName(), WindowManager::runs());
  TemporaryFolder folder(QStringLiteral("kivo-file-panel-look-test-"));
  for (const Panel& panel : kPanels) {
    SCOPED_TRACE(panel.name);
    const QPointer<QFileDialog> dialog = panel.show(folder.path(), nullptr);
    ASSERT_NE(dialog, nullptr);
    const QImage image = dialog->grab().toImage();
    const QColor background = dialog->palette().color(QPalette::Window);
    ASSERT_NE(Palette::edge().rgb(), background.rgb());
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    const int middle = image.height() / 2;
    for (const QPoint& point : {QPoint(0, 0), QPoint(right, bottom), QPoint(0, middle), QPoint(right, middle)}) {
      SCOPED_TRACE(std::to_string(point.x()) + "," + std::to_string(point.y()));
      const QColor seen = image.pixelColor(point);
      EXPECT_EQ(seen.rgb(), edge ? Palette::edge().rgb() : background.rgb());
    }
    PanelsTest::end(dialog);
  }
}


// Far beyond what a key or a folder's listing needs; only a fault reaches it.
constexpr int kLimitMs = 60'000;

// A control's picture as drawn now.
QImage picture(QWidget& control) { return control.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Whether two pictures of one control, with the keyboard and without, differ
// all round its edge: along every side, at nearly every point, in the outer
// pixels, where an outline or a ring lies. A sign at a corner only, or round
// a part inside the control (one name of a list), is none.
bool ringsRound(const QImage& focused, const QImage& unfocused) {
  if (focused.size() != unfocused.size()) return false;
  const int scale = int(std::ceil(focused.devicePixelRatio()));
  const int band = 3 * scale;
  const int corner = 6 * scale;
  const int width = focused.width();
  const int height = focused.height();
  // Whether a pixel differs at `along` on a side, within the band from its edge.
  const auto differs = [&](bool horizontal, bool far, int along) {
    for (int in = 0; in < band; ++in) {
      const int x = horizontal ? along : (far ? width - 1 - in : in);
      const int y = horizontal ? (far ? height - 1 - in : in) : along;
      if (focused.pixel(x, y) != unfocused.pixel(x, y)) return true;
    }
    return false;
  };
  for (const bool horizontal : {true, false}) {
    for (const bool far : {false, true}) {
      const int length = horizontal ? width : height;
      int points = 0;
      int changed = 0;
      for (int along = corner; along < length - corner; ++along, ++points) changed += differs(horizontal, far, along);
      if (points <= 0 || changed * 10 < points * 9) return false;
    }
  }
  return true;
}

// A stop of the keyboard: the control that has it, and its picture then.
struct Stop {
  QPointer<QWidget> control;
  QImage focused;
};

// The stops Tab (or Shift+Tab: `backward`) takes in `dialog` from the control
// that has the keyboard round to it again; each stop is checked to show a
// ring or an outline, against its picture once the keyboard has left it.
// Empty when a key moved nothing or the walk never came back.
std::vector<QPointer<QWidget>> walk(QFileDialog& dialog, bool backward) {
  std::vector<QPointer<QWidget>> stops;
  QWidget* const start = QApplication::focusWidget();
  if (!start || start->window() != &dialog) return {};
  Stop stop{start, picture(*start)};
  for (int key = 0; key < 40; ++key) {
    stops.push_back(stop.control);
    QWidget* const left = stop.control;
    if (!WindowKeyboard::type(Qt::Key_Tab, backward ? Qt::ShiftModifier : Qt::NoModifier) ||
        !QTest::qWaitFor([&] { return QApplication::focusWidget() != left; }, kLimitMs)) {
      ADD_FAILURE() << "the key moved the keyboard from " << left->metaObject()->className();
      return {};
    }
    QWidget* const reached = QApplication::focusWidget();
    {
      SCOPED_TRACE(std::string(left->metaObject()->className()) + " " + left->objectName().toStdString());
      EXPECT_TRUE(ringsRound(stop.focused, picture(*left))) << "the stop shows where the keyboard is";
    }
    if (!reached || reached->window() != &dialog) {
      ADD_FAILURE() << "the keyboard left the panel";
      return {};
    }
    if (reached == start) return stops;
    stop = Stop{reached, picture(*reached)};
  }
  ADD_FAILURE() << "Tab never came back to where it started";
  return {};
}

// One way a panel can show: which panel, over a folder of files or an
// empty one, with its list in which view, in which scheme.
struct TabCase {
  const Panel& panel;
  bool files;
  QFileDialog::ViewMode view;
  BrowserAppearance appearance;
};

// Shows the panel of `c` for a window of the test's own and walks its stops
// with Tab, then with Shift+Tab.
void checkTabStops(const TabCase& c) {
  TemporaryFolder folder(QStringLiteral("kivo-file-panel-look-test-"));
  const QStringList names{QStringLiteral("notlar.txt"), QStringLiteral("sayfa.html")};
  if (c.files) {
    for (const QString& name : names) writeNewFile(folder.filePath(name), "a");
  }
  // The open panel starts in the home folder, the save panel in the one it
  // is given.
  const PanelsTest::Home home(QFile::encodeName(folder.path()));
  QWidget window;
  ASSERT_TRUE(PanelsTest::showWithTheKeyboard(window, kLimitMs));
  const QPointer<QFileDialog> dialog = c.panel.show(folder.path(), &window);
  ASSERT_NE(dialog, nullptr);
  // As the application gives every panel its scheme's colours, from a
  // store that goes with the case.
  const auto preferences = KitTest::preferences(QStringLiteral("kivo-file-panel-look-test"));
  const std::unique_ptr<SettingsStore, void (*)(SettingsStore*)> removed(preferences->storage().get(),
                                                                        [](SettingsStore* store) { store->removeAll(); });
  preferences->setAppearance(c.appearance);
  dialog->setPalette(KitStyle::filePanelPalette(PreferencesTheme::of(preferences).get()));
  // As a panel opens in the view the last one was left in.
  dialog->setViewMode(c.view);
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == dialog->windowHandle(); }, kLimitMs))
      << "the panel has the keyboard";
  const auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(tree, nullptr);
  // The list as it stays: every file with its type.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QAbstractItemModel& model = *tree->model();
        if (model.rowCount(tree->rootIndex()) != (c.files ? names.size() : 0)) return false;
        for (int row = 0; row < model.rowCount(tree->rootIndex()); ++row) {
          if (model.index(row, kType, tree->rootIndex()).data().toString().isEmpty()) return false;
        }
        return true;
      },
      kLimitMs));
  ASSERT_EQ(QApplication::focusWidget(), dialog->findChild<QWidget*>(QStringLiteral("fileNameEdit")))
      << "the panel opens with the keyboard in its name field";

  const std::vector<QPointer<QWidget>> forward = walk(*dialog, false);
  const std::vector<QPointer<QWidget>> backward = walk(*dialog, true);
  ASSERT_FALSE(forward.empty());
  QStringList stops;
  for (const QPointer<QWidget>& stop : forward) stops.append(stop ? stop->objectName() : QString());
  const char* list = c.view == QFileDialog::Detail ? "treeView" : "listView";
  for (const char* name : {"sidebar", list, "backButton", "lookInCombo"})
    EXPECT_TRUE(stops.contains(QLatin1String(name))) << name << " in " << stops.join(u' ').toStdString();
  // From the name field, the same stops the other way round.
  std::vector<QPointer<QWidget>> reversed{forward.front()};
  reversed.insert(reversed.end(), forward.rbegin(), forward.rend() - 1);
  EXPECT_TRUE(backward == reversed) << "Tab: " << stops.join(u' ').toStdString();
  PanelsTest::end(dialog);
}

// Every control that Tab and Shift+Tab reach in a panel shows that it has
// the keyboard: the side bar and the file list, empty or not, and the
// buttons beside them and under them as much as the name field; and
// Shift+Tab takes the stops of Tab in the opposite order. In both panels,
// over an empty folder and one of files, with the list in either view, in
// the light and the dark scheme.
TEST(FilePanelLookTest, EveryTabStopShowsTheKeyboardBothWays) {
  for (const Panel& panel : kPanels) {
    for (const bool files : {false, true}) {
      for (const QFileDialog::ViewMode view : {QFileDialog::Detail, QFileDialog::List}) {
        for (const BrowserAppearance appearance : {BrowserAppearance::Light, BrowserAppearance::Dark}) {
          SCOPED_TRACE(std::string(panel.name) + (files ? ", files" : ", empty") +
                       (view == QFileDialog::Detail ? ", details" : ", list") +
                       (appearance == BrowserAppearance::Dark ? ", dark" : ", light"));
          checkTabStops({panel, files, view, appearance});
        }
      }
    }
  }
}

}  // namespace
