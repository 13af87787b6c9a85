// The kit's controls: a gallery 900, 1200 and 1600 wide on the page colour
// (buttons and marks, progress bars and spinners, the two kinds of dialog
// card), each dialog card alone, the open select list and colour editor, a
// tooltip, and the menu bar that Alt reveals with its first menu open.
#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QMenu>
#include <QMenuBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QTest>

// The kit's test helpers build the same isolated preferences and the same
// shown window that the kit's tests use.
#include "kit/kit_style.h"
#include "kit/kit_test_support.h"
#include "kit/loading_spinner.h"
#include "kit/kivo_action_button.h"
#include "kit/kivo_button.h"
#include "kit/kivo_color_picker.h"
#include "kit/kivo_dialog.h"
#include "kit/kivo_panel.h"
#include "kit/kivo_popup.h"
#include "kit/kivo_progress_bar.h"
#include "kit/kivo_select.h"
#include "kit/mark.h"
#include "kit/palette.h"
#include "kit/preferences_theme.h"
#include "pages/history_clearing.h"
#include "picture_folder.h"

namespace {

// Builds one gallery row holding the mark at two sizes, the three action-button styles, a disabled
// one, a symbol button, a hovered text button, a colour picker and a one-option select. The row is
// returned without a parent, and the caller's layout takes it over.
QWidget* buttonsAndMarks(const std::shared_ptr<KitTheme>& theme) {
  auto* row = new QWidget;
  row->setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = new QHBoxLayout(row);
  layout->setSpacing(12);
  layout->addWidget(new Mark(theme, 34));
  layout->addWidget(new Mark(theme, 60));
  layout->addWidget(new KivoActionButton(QStringLiteral("Vazgeç"), KivoActionStyle{}, theme));
  layout->addWidget(new KivoActionButton(QStringLiteral("Tamam"), KivoActionStyle{true, false}, theme));
  layout->addWidget(new KivoActionButton(QStringLiteral("Geçmişi sil"), KivoActionStyle{true, true}, theme));
  // Disabled so the gallery also shows the kit's disabled look next to the enabled styles.
  auto* disabled = new KivoActionButton(QStringLiteral("Uygula"), KivoActionStyle{}, theme);
  disabled->setEnabled(false);
  layout->addWidget(disabled);
  auto* quiet = new KivoButton(theme);
  quiet->setSymbol(QStringLiteral("xmark"), 12);
  quiet->setFrameSize(QSize(28, 28));
  layout->addWidget(quiet);
  // One button under the pointer, to show the hover fill.
  auto* hovered = new KivoButton(theme);
  hovered->setText(QStringLiteral("Satır"));
  hovered->setPadding(QMargins(8, 6, 8, 6));
  // The enter event goes straight to the button, at a point 2 points inside its corner, so it
  // draws its hover fill with no real pointer on the offscreen platform.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(hovered, &enter);
  layout->addWidget(hovered);
  layout->addWidget(new KivoColorPicker(theme));
  layout->addWidget(
      new KivoSelect(QStringLiteral("Geçmiş dönemi"), {{0, QStringLiteral("Tüm zamanlar")}}, 0, theme));
  // The stretch keeps the controls packed at the left at every gallery width instead of spreading
  // them across 1600 points.
  layout->addStretch(1);
  return row;
}

// Progress bars at nothing, part and all of their range, one whose total is
// unknown, and the loading page's spinner.
QWidget* progress(const std::shared_ptr<KitTheme>& theme) {
  auto* row = new QWidget;
  row->setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = new QHBoxLayout(row);
  layout->setSpacing(24);
  // With a range of 0 to 1000, the values 0, 400 and 1000 draw an empty bar, one 40% full and a
  // full one.
  for (const int value : {0, 400, 1000}) {
    auto* bar = new KivoProgressBar(theme);
    bar->setRange(0, 1000);
    bar->setValue(value);
    bar->setFixedWidth(180);
    layout->addWidget(bar);
  }
  auto* unknown = new KivoProgressBar(theme);
  // A range of zero length stands for the unknown total and gives the fourth bar.
  unknown->setRange(0, 0);
  layout->addWidget(unknown);
  layout->addWidget(new LoadingSpinner(theme));
  layout->addStretch(1);
  return row;
}

// Returns a new unparented card that the caller must own. `destructive` picks the clear-history
// question, with its destructive confirm button and a cancel button. Otherwise it picks an about
// card with no detail and no cancel. The answer callbacks do nothing because no picture ever
// answers a card.
QWidget* dialogCard(const std::shared_ptr<KitTheme>& theme, bool destructive) {
  if (destructive) {
    return new KivoDialogCard(QStringLiteral("Geçmiş silinsin mi?"),
                              HistoryClearing::message(QStringLiteral("Tüm zamanlar"), HistoryStore::ClearReach::SavedFile),
                              HistoryClearing::detail(0, HistoryStore::ClearReach::SavedFile),
                              HistoryClearing::confirmLabel(HistoryStore::ClearReach::SavedFile), true,
                              QStringLiteral("Vazgeç"), [](bool) {}, theme);
  }
  return new KivoDialogCard(QStringLiteral("Kivo hakkında"),
                            QStringLiteral("Kendi HTML, CSS ve yerleşim motoruyla küçük bir tarayıcı."), std::nullopt,
                            QStringLiteral("Tamam"), false, std::nullopt, [](bool) {}, theme);
}

// Each width gets its own page on the stack, built from fresh rows and cards. The page and all its
// children are destroyed at the end of that round.
void gallery(PictureFolder& folder, const std::shared_ptr<KitTheme>& theme, const QColor& background) {
  for (const int width : {900, 1200, 1600}) {
    QWidget page;
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, background);
    page.setPalette(palette);
    page.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    column->addWidget(buttonsAndMarks(theme));
    column->addWidget(progress(theme));
    // The two cards side by side where they fit, else one under the other.
    QBoxLayout* cards = width >= 1000 ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
    cards->setSpacing(24);
    for (const bool destructive : {true, false}) {
      // A card's height follows its width; at its own width it is fixed, as
      // in a dialog.
      QWidget* card = dialogCard(theme, destructive);
      // Polishing first lets the style's metrics reach the size hint that adjustSize uses; fixing
      // the size then stops the box layout from stretching the card.
      card->ensurePolished();
      card->adjustSize();
      card->setFixedSize(card->size());
      cards->addWidget(card, 0, Qt::AlignTop | Qt::AlignLeft);
    }
    cards->addStretch(1);
    column->addLayout(cards);
    column->addStretch(1);
    // The width is fixed first, so the height taken from sizeHint is the one the layout needs at
    // that width.
    page.setFixedWidth(width);
    page.resize(width, page.sizeHint().height());
    page.show();
    // Lets layout and painting finish before the grab.
    QApplication::processEvents();
    folder.grab(&page, QStringLiteral("kit-") + QString::number(width));
  }
}

// Draws each card alone on the page colour. The unique_ptrs own the unparented cards and delete
// them when the function returns.
void dialogCards(PictureFolder& folder, const std::shared_ptr<KitTheme>& theme,
                 const QColor& background) {
  const std::unique_ptr<QWidget> destructive(dialogCard(theme, true));
  folder.control(destructive.get(), QStringLiteral("kit-dialog-destructive"), background);
  const std::unique_ptr<QWidget> plain(dialogCard(theme, false));
  folder.control(plain.get(), QStringLiteral("kit-dialog-plain"), background);
}

void openPopups(PictureFolder& folder, const std::shared_ptr<KitTheme>& theme,
                const QColor& background) {
  // The shared test window gets the page colour, so the select and the picker sit on the same
  // background as in the gallery.
  auto window = KitTest::window();
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, background);
  window->setPalette(palette);

  // Four periods, with the option whose value is 24 selected at the start.
  auto* select = new KivoSelect(QStringLiteral("Geçmiş dönemi"),
                                {{0, QStringLiteral("Tüm zamanlar")}, {1, QStringLiteral("Son 1 saat")},
                                 {24, QStringLiteral("Son 24 saat")}, {168, QStringLiteral("Son 7 gün")}},
                                24, theme, window.get());
  select->move(300, 60);
  select->show();
  // The click opens the list, and processing events lets its panel appear before it is looked up.
  QTest::mouseClick(select, Qt::LeftButton);
  QApplication::processEvents();
  // The panel is null when the popup did not open. In that case, or when the panel has no options
  // list, an empty image is saved under the list's name in its place.
  auto* list = select->popup()->panel() ? select->popup()->panel()->findChild<KivoSelectOptions*>() : nullptr;
  if (list) {
    // The keyboard moves the highlight one option down.
    QTest::keyClick(list, Qt::Key_Down);
    folder.control(select, QStringLiteral("kit-select-open"), background);
    folder.control(select->popup()->panel(), QStringLiteral("kit-select-list"), background);
    // Escape closes the list so it is not still open while the colour picker is drawn.
    QTest::keyClick(list, Qt::Key_Escape);
    QApplication::processEvents();
  } else {
    folder.save(QImage(), QStringLiteral("kit-select-list"));
  }

  auto* picker = new KivoColorPicker(theme, window.get());
  picker->move(600, 60);
  picker->show();
  QTest::mouseClick(picker, Qt::LeftButton);
  QApplication::processEvents();
  if (picker->popup()->panel()) {
    folder.control(picker->popup()->panel(), QStringLiteral("kit-color-editor"), background);
    // "12g" is not a hex colour, so the second grab shows the editor's invalid state.
    picker->editor()->field()->setText(QStringLiteral("12g"));
    folder.control(picker->popup()->panel(), QStringLiteral("kit-color-editor-invalid"), background);
  } else {
    folder.save(QImage(), QStringLiteral("kit-color-editor"));
  }
}

// A tooltip as the kit draws every one, and a menu bar with its first title
// active and its menu open (a rule, a disabled item and a highlighted one),
// the menu placed under the bar as it opens in a window.
void toolTipAndMenus(PictureFolder& folder, const std::shared_ptr<KitTheme>& theme, const QColor& background) {
  // Tooltip styling is set for the whole application. The call with nullptr near the end of this
  // function gives it back.
  KitStyle::styleToolTips(theme);
  auto window = KitTest::window();
  QToolTip::showText(window->mapToGlobal(QPoint(200, 200)), QStringLiteral("Geliştirici araçlarını kapat"),
                     window.get());
  QWidget* tip = nullptr;
  // QToolTip draws into its own top-level label, which is found by its class name among the
  // visible top-level windows. If several match, the last one wins.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->inherits("QTipLabel") && widget->isVisible()) tip = widget;
  }
  if (tip) folder.control(tip, QStringLiteral("kit-tooltip"), background);
  else folder.save(QImage(), QStringLiteral("kit-tooltip"));
  QToolTip::hideText();

  // The bar's first menu has two items with shortcuts, a separator and a disabled item. The three
  // other titles have empty menus.
  auto* bar = new QMenuBar(window.get());
  QMenu* menu = bar->addMenu(QStringLiteral("Kivo"));
  menu->addAction(QStringLiteral("Kivo Hakkında"));
  menu->addAction(QStringLiteral("Ayarlar"))->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Comma));
  menu->addSeparator();
  menu->addAction(QStringLiteral("Kivo'yu Gizle"))->setEnabled(false);
  menu->addAction(QStringLiteral("Kivo'dan Çık"))->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Q));
  for (const char* title : {"Dosya", "Düzen", "Gezinme"}) bar->addMenu(QString::fromUtf8(title));
  // The menu opens as a popup of its own, so it is styled apart from the bar.
  KitStyle::applyTo(bar, theme);
  KitStyle::applyTo(menu, theme);
  bar->setGeometry(0, 0, 520, bar->sizeHint().height());
  bar->show();
  // Making the menu's title active opens its menu. If no menu appears, an empty image takes the
  // picture's place.
  bar->setActiveAction(menu->menuAction());
  QApplication::processEvents();
  if (!menu->isVisible()) {
    folder.save(QImage(), QStringLiteral("kit-menu-bar"));
    return;
  }
  // Index 1 is "Ayarlar", because index 0 is the about item and the separator sits at index 2, so
  // the highlighted item is not the first one.
  menu->setActiveAction(menu->actions().at(1));
  // The canvas is the bar's width and tall enough for the bar, the menu and 16 points of margin.
  // The menu is pasted under the bar at the left edge of its title.
  QPixmap picture(QSize(bar->width(), bar->height() + menu->height() + 16));
  picture.fill(background);
  {
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, bar->grab());
    painter.drawPixmap(bar->actionGeometry(menu->menuAction()).left(), bar->height(), menu->grab());
  }
  folder.save(picture.toImage(), QStringLiteral("kit-menu-bar"));
  menu->hide();
  KitStyle::styleToolTips(nullptr);
}

}  // namespace

// Runs once for each appearance: isolated preferences get the folder's scheme and yield the theme
// and page colour that every picture uses. The stored preferences are emptied once all the kit's
// pictures are drawn.
void Pictures::kit(PictureFolder& folder) {
  auto preferences = KitTest::preferences(QStringLiteral("kivo-pictures-kit"));
  preferences->setAppearance(folder.appearance());
  const std::shared_ptr<KitTheme> theme = PreferencesTheme::of(preferences);
  const QColor background = Palette::colors(theme.get()).background;
  gallery(folder, theme, background);
  dialogCards(folder, theme, background);
  openPopups(folder, theme, background);
  toolTipAndMenus(folder, theme, background);
  preferences->storage()->removeAll();
}
