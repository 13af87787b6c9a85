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
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "kit/palette.h"
#include "panels/file_panel_texts.h"
#include "panels/open_panel.h"
#include "panels/panels_test_support.h"
#include "panels/save_panel.h"
#include "platform/temporary_folder.h"
#include "platform/testing/turkish_catalogue.h"
#include "platform/event_wait.h"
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

// Each panel, as the application shows it, free-standing, at its own size.
struct Panel {
  const char* name;
  std::function<QPointer<QFileDialog>(const QString& folder)> show;
};

const Panel kPanels[] = {
    {"open", [](const QString&) { return QPointer<QFileDialog>(OpenPanel::begin([](const QString&) {}, nullptr, SessionKind::Normal)); }},
    {"save",
     [](const QString& folder) {
       FileDialogSavePanel panel(SessionKind::Normal);
       panel.begin({QStringLiteral("Dosyayı indir"), QStringLiteral("example.com kaynağından indirilecek."),
                    QStringLiteral("a.zip"), folder, true},
                   nullptr, [](const std::optional<QUrl>&) {});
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
    const QPointer<QFileDialog> dialog = panel.show(folder.path());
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
    const QPointer<QFileDialog> dialog = panel.show(folder.path());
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

}  // namespace
