#include "panels/file_panel_look.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "base/byte_size.h"
#include "kit/palette.h"
#include "panels/file_panel_texts.h"
#include "panels/open_panel.h"
#include "panels/panels_test_support.h"
#include "panels/save_panel.h"
#include "platform/temporary_folder.h"
#include "platform/testing/turkish_catalogue.h"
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
    {"open", [](const QString&) { return QPointer<QFileDialog>(OpenPanel::begin([](const QString&) {})); }},
    {"save",
     [](const QString& folder) {
       FileDialogSavePanel panel;
       panel.begin({QStringLiteral("Dosyayı indir"), QStringLiteral("example.com kaynağından indirilecek."),
                    QStringLiteral("a.zip"), folder, true},
                   nullptr, [](const std::optional<QUrl>&) {});
       return shownDialog();
     }},
};

// The width a cell of `tree` needs for `text`: the text and the room the
// style leaves on either side.
int cellWidth(const QTreeView& tree, const QString& text) {
  return QFontMetrics(tree.font()).horizontalAdvance(text) + 2 * 3;
}

// At the size each panel opens with, every column reads whole in Kivo's own
// font: the headings, the longest size below a thousand bytes, the widest
// month's date, the common types, and a long Turkish name, all within the
// list's width, so that nothing scrolls sideways.
TEST(FilePanelLookTest, EveryColumnReadsWholeAtTheDefaultSizeInInter) {
  const TurkishCatalogue turkish;
  ASSERT_TRUE(turkish);
  TemporaryFolder folder(QStringLiteral("kivo-file-panel-look-test-"));
  for (const Panel& panel : kPanels) {
    SCOPED_TRACE(panel.name);
    const QPointer<QFileDialog> dialog = panel.show(folder.path());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QFontInfo(dialog->font()).family(), QStringLiteral("Inter"));
    const auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(QFontInfo(tree->font()).family(), QStringLiteral("Inter"));
    const QHeaderView& header = *tree->header();
    ASSERT_EQ(header.count(), 4);
    struct Column {
      int index;
      QStringList values;
    };
    QStringList dates;
    for (int month = 1; month <= 12; ++month)
      dates.append(FilePanelTexts::dateText(QDateTime(QDate(2026, month, 28), QTime(20, 48))));
    const Column columns[] = {
        {0, {QStringLiteral("uygulama-çıktısı-öğüşçü.html")}},
        {1, {ByteSize::file(999), ByteSize::file(292'400), ByteSize::file(9'900'000)}},
        {2, {QStringLiteral("Klasör"), QStringLiteral("HTML belgesi"), QStringLiteral("bilinmeyen"),
             FilePanelTexts::typeName(QStringLiteral("text/plain")),
             FilePanelTexts::typeName(QStringLiteral("application/pdf"))}},
        {3, dates},
    };
    int total = 0;
    for (const Column& column : columns) {
      const QString heading = header.model()->headerData(column.index, Qt::Horizontal).toString();
      SCOPED_TRACE(heading.toStdString());
      EXPECT_GE(header.sectionSize(column.index), header.sectionSizeHint(column.index)) << "the heading is whole";
      // The name column leaves room for the file's symbol before the name.
      const int symbol = column.index == 0 ? tree->iconSize().width() + 8 : 0;
      for (const QString& value : column.values) {
        EXPECT_GE(header.sectionSize(column.index), cellWidth(*tree, value) + symbol) << value.toStdString();
      }
      total += header.sectionSize(column.index);
    }
    EXPECT_LE(total, tree->viewport()->width()) << "nothing scrolls sideways";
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
