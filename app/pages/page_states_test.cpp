/*
 * Checks, in the light and the dark scheme, that the message page's home button and both
 * download-offer buttons are reached by Tab, fire once each on Return, keypad Enter and Space, and
 * draw the accent focus ring. It also checks that a mouse click fires the button without taking
 * the keyboard from a field. Each case builds its page and hands back, through an out pointer, the
 * button under test, which stays owned by the page. Every case gets its own preferences, shows the
 * page at 800×600, inspects the tab chain and grabbed pixels, then sends keys and a click.
 */
#include "pages/page_states.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "kit/focus_ring.h"
#include "kit/kit_label.h"
#include "kit/palette.h"
#include "kit/preferences_theme.h"
#include "pages/keyboard_test_support.h"
#include "pages/pages_test_support.h"

namespace {

// Compares red, green and blue within 6 each and ignores alpha, so for example (255,59,48) and
// (250,64,50) count as near.
bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
         std::abs(a.blue() - b.blue()) <= 6;
}

// The prominent buttons of the message page and the download offer, and
// the offer's plain one, meet the keyboard as every other button: Tab
// reaches them, Return and Space act, a click leaves the focus where it
// is, and the focus shows as the accent ring. Light and dark.
TEST(PageStatesTest, TheirButtonsActOnReturnAndShowTheAccentRing) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<QWidget>(std::shared_ptr<BrowserPreferences>, KivoBorderedButton**)> make;
  };
  const Case cases[] = {
      {"Başlangıca dön",
       [](std::shared_ptr<BrowserPreferences> preferences, KivoBorderedButton** button) {
         auto page = std::make_unique<MessagePage>(preferences);
         page->setMessage(QStringLiteral("Sayfa açılamadı"), QStringLiteral("Sunucu yanıt vermedi."));
         *button = page->homeButton();
         return std::unique_ptr<QWidget>(std::move(page));
       }},
      {"Dosyayı indir…",
       [](std::shared_ptr<BrowserPreferences> preferences, KivoBorderedButton** button) {
         auto page = std::make_unique<DownloadOfferPage>(preferences);
         page->setOffer(QUrl(QStringLiteral("https://example.com/arsiv.zip")), QStringLiteral("arsiv.zip"));
         *button = page->downloadButton();
         return std::unique_ptr<QWidget>(std::move(page));
       }},
      {"İndirmeleri göster",
       [](std::shared_ptr<BrowserPreferences> preferences, KivoBorderedButton** button) {
         // The offer is left unset here; only the button's text, its place in the tab chain and
         // its keys are checked.
         auto page = std::make_unique<DownloadOfferPage>(preferences);
         *button = page->showDownloadsButton();
         return std::unique_ptr<QWidget>(std::move(page));
       }},
  };
  for (const BrowserAppearance appearance : {BrowserAppearance::Light, BrowserAppearance::Dark}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (appearance == BrowserAppearance::Dark ? ", dark" : ", light"));
      // Preferences under the same name are taken for every case, and removeAll at the end of the
      // loop body empties their storage so the next case does not read what this one stored.
      auto preferences = PagesTest::preferences(QStringLiteral("pages-states-test"));
      preferences->setAppearance(appearance);
      KivoBorderedButton* button = nullptr;
      const std::unique_ptr<QWidget> page = c.make(preferences, &button);
      ASSERT_TRUE(button);
      EXPECT_EQ(button->text(), QString::fromUtf8(c.name));
      KeyboardTest::show(*page, QSize(800, 600));
      const QList<QWidget*> chain = KeyboardTest::tabChain(*page);
      KeyboardTest::expectAllReached(*page, chain);
      EXPECT_TRUE(chain.contains(button));

      QSignalSpy clicks(button, &QAbstractButton::clicked);
      KeyboardTest::focus(button);
      ASSERT_TRUE(button->focusRing()->isVisible());
      const QImage focused = button->grab().toImage();
      const int middle = focused.height() / 2;
      const std::shared_ptr<KitTheme> theme = PreferencesTheme::of(preferences);
      // The ring is expected at column 1 at mid-height, with the surface colour directly inside it
      // at column 2.
      EXPECT_TRUE(near(focused.pixelColor(1, middle), Palette::accent(theme.get())));
      EXPECT_TRUE(near(focused.pixelColor(2, middle), Palette::colors(theme.get()).surface));
      QTest::keyClick(button, Qt::Key_Return);
      EXPECT_EQ(clicks.count(), 1);
      // Keypad Enter arrives as Key_Enter with KeypadModifier, a different key event from Return,
      // so both are sent.
      QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
      EXPECT_EQ(clicks.count(), 2);
      QTest::keyClick(button, Qt::Key_Space);
      EXPECT_EQ(clicks.count(), 3);
      EXPECT_TRUE(button->hasFocus());

      // A click acts and leaves the keyboard where it was: in a field of the
      // page, while the page itself would take the focus from a click.
      auto* field = new QLineEdit(page.get());
      field->setGeometry(0, 0, 120, 24);
      field->show();
      // With ClickFocus, a click that landed on the page itself would move the keyboard there, so
      // a field that still has it afterwards shows that neither the button nor the page took it.
      page->setFocusPolicy(Qt::ClickFocus);
      field->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(field->hasFocus());
      const QPoint at = button->mapTo(page.get(), button->rect().center());
      // The click goes through the page's window handle at page coordinates, so it reaches the
      // button the way a real pointer press does.
      QTest::mouseClick(page->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
      EXPECT_EQ(clicks.count(), 4);
      EXPECT_EQ(QApplication::focusWidget(), field);
      preferences->storage()->removeAll();
    }
  }
}

}  // namespace
