#include "chrome/address_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/palette.h"
#include "kit/preferences_theme.h"
#include "pages/pages_test_support.h"
#include "platform/event_wait.h"

namespace {

// Far beyond what a real X server needs to hand over the focus; only a fault
// of the case reaches it.
constexpr std::chrono::milliseconds kWatchdog{20'000};

const QString kAddress = QStringLiteral("https://example.com/yol/sayfa");

// Text as the reports print it.
std::string text(const QString& value) { return value.toStdString(); }

// An address field in an active window of its own, beside a line edit that
// holds the focus at first, as the page does in a browser window. On a real X
// server the activation and the focus arrive some loop turns after they are
// asked for; every step waits for them.
class AddressFieldTest : public testing::Test {
public:
  void SetUp() override {
    model = PagesTest::model(PagesTest::preferences(QStringLiteral("address-field-test")));
    window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    page = new QLineEdit(window.get());
    column->addWidget(page);
    field = new AddressField(*model, nullptr, window.get());
    column->addWidget(field);
    window->resize(700, 120);
    model->setAddressDraft(kAddress);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), static_cast<int>(kWatchdog.count())));
    page->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitFor([this] { return page->hasFocus(); }));
    ASSERT_EQ(text(edit()->text()), text(kAddress));
  }

  void TearDown() override { model->preferences()->storage()->removeAll(); }

  static bool waitFor(const std::function<bool()>& condition) { return runEventsUntil(condition, kWatchdog); }

  QLineEdit* edit() const { return field->lineEdit(); }

  // A point of the text box whose press places the caret before character
  // `index`, as the line edit maps points to positions right now.
  QPoint pointBefore(int index) const {
    const int y = edit()->height() / 2;
    for (int x = 0; x < edit()->width(); ++x) {
      if (edit()->cursorPositionAt(QPoint(x, y)) == index) return {x, y};
    }
    ADD_FAILURE() << "no point of the field stands before character " << index;
    return {0, y};
  }

  // A click as the user makes it, then the focus it brings.
  void click(int index) {
    QTest::mouseClick(edit(), Qt::LeftButton, Qt::NoModifier, pointBefore(index));
    ASSERT_TRUE(waitFor([this] { return edit()->hasFocus(); }));
  }

  std::unique_ptr<BrowserModel> model;
  std::unique_ptr<QWidget> window;
  QLineEdit* page = nullptr;
  AddressField* field = nullptr;
};

TEST_F(AddressFieldTest, TheClickThatBringsTheFocusSelectsTheAddressSoTypingReplacesIt) {
  click(5);
  EXPECT_EQ(text(edit()->selectedText()), text(kAddress));
  QTest::keyClicks(edit(), QStringLiteral("kivo://history"));
  EXPECT_EQ(text(edit()->text()), "kivo://history");
  EXPECT_EQ(text(model->addressDraft()), "kivo://history");
}

// However the field got the focus, a click into it then places the caret
// where it lands, and typing goes there.
TEST_F(AddressFieldTest, AClickIntoTheFocusedFieldPlacesTheCaret) {
  struct Case {
    const char* name;
    std::function<void(AddressFieldTest&)> focus;
  };
  const std::vector<Case> cases = {
      {"a click", [](AddressFieldTest& test) { test.click(5); }},
      {"Tab from the page",
       [](AddressFieldTest& test) {
         QTest::keyClick(test.page, Qt::Key_Tab);
         ASSERT_TRUE(waitFor([&test] { return test.edit()->hasFocus(); }));
       }},
      {"the focus shortcut",
       [](AddressFieldTest& test) {
         test.field->focusAndSelectAll();
         ASSERT_TRUE(waitFor([&test] { return test.edit()->selectedText() == kAddress; }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitFor([this] { return page->hasFocus(); }));
    model->setAddressDraft(kAddress);
    ASSERT_EQ(text(edit()->text()), text(kAddress));
    c.focus(*this);
    if (testing::Test::HasFatalFailure()) return;
    // Keyboard focus selects the whole address, as it always did.
    EXPECT_EQ(text(edit()->selectedText()), text(kAddress));
    click(8);
    EXPECT_EQ(text(edit()->selectedText()), "");
    EXPECT_EQ(edit()->cursorPosition(), 8);
    QTest::keyClicks(edit(), QStringLiteral("X"));
    EXPECT_EQ(text(edit()->text()), text(kAddress.left(8) + QStringLiteral("X") + kAddress.mid(8)));
  }
}

// A drag selects the characters it passes over, also the press that brings
// the focus along.
TEST_F(AddressFieldTest, ADragSelectsTheRangeItCovers) {
  for (const bool focused : {false, true}) {
    SCOPED_TRACE(focused ? "in the focused field" : "into the unfocused field");
    page->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitFor([this] { return page->hasFocus(); }));
    model->setAddressDraft(kAddress);
    ASSERT_EQ(text(edit()->text()), text(kAddress));
    if (focused) click(2);
    const QPoint from = pointBefore(4);
    const QPoint to = pointBefore(12);
    ASSERT_GE((to - from).manhattanLength(), QApplication::startDragDistance()) << "the drag must be one";
    QTest::mousePress(edit(), Qt::LeftButton, Qt::NoModifier, from);
    ASSERT_TRUE(waitFor([this] { return edit()->hasFocus(); }));
    QTest::mouseMove(edit(), to);
    QTest::mouseRelease(edit(), Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(text(edit()->selectedText()), text(kAddress.mid(4, 8)));
    QTest::keyClicks(edit(), QStringLiteral("Y"));
    EXPECT_EQ(text(edit()->text()), text(kAddress.left(4) + QStringLiteral("Y") + kAddress.mid(12)));
  }
}

// While the field has the keyboard its box shows the accent outline, light
// and dark, at 1x and 2x, whether a click or Tab gave it the focus; it goes
// with the focus.
TEST_F(AddressFieldTest, TheFieldShowsItsOutlineWhileItHasTheKeyboard) {
  const std::shared_ptr<KitTheme> theme = PreferencesTheme::of(model->preferences());
  auto* themed = new AddressField(*model, theme, window.get());
  window->layout()->addWidget(themed);
  themed->show();
  ASSERT_TRUE(waitFor([themed] { return themed->height() == AddressField::kHeight; }));
  const auto picture = [themed](int scale) {
    QImage image(themed->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    themed->render(&image);
    return image;
  };
  const auto distance = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  QLineEdit* edit = themed->lineEdit();
  const std::vector<std::pair<const char*, std::function<void()>>> ways{
      {"Tab", [edit] { edit->setFocus(Qt::TabFocusReason); }},
      {"a click", [edit] { QTest::mouseClick(edit, Qt::LeftButton); }},
  };
  for (const BrowserAppearance appearance : {BrowserAppearance::Light, BrowserAppearance::Dark}) {
    model->preferences()->setAppearance(appearance);
    const QColor accent = Palette::accent(theme.get());
    for (const auto& [name, focus] : ways) {
      for (const int scale : {1, 2}) {
        SCOPED_TRACE(std::string(name) + (appearance == BrowserAppearance::Dark ? ", dark " : ", light ") +
                     std::to_string(scale) + "x");
        page->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitFor([this] { return page->hasFocus(); }));
        const QImage rest = picture(scale);
        focus();
        ASSERT_TRUE(waitFor([edit] { return edit->hasFocus(); }));
        const QImage focused = picture(scale);
        // Halfway along the top and the bottom edge.
        for (const int y : {0, rest.height() - 1}) {
          const QColor before = rest.pixelColor(rest.width() / 2, y);
          const QColor after = focused.pixelColor(rest.width() / 2, y);
          EXPECT_LT(distance(after, accent) + 60, distance(before, accent)) << "y " << y;
        }
      }
    }
  }
}

}  // namespace
