/*
 * Checks the editor's static helpers and then, in a real window, how the picker opens, edits,
 * applies and closes against preferences stored under a test key. The fixture turns reduce motion
 * on so feedback applies at once, shows a picker in a window, and open() clicks it and waits for
 * the popup's panel to be active before returning the editor. TearDown clears the override and
 * empties the stored preferences for the next test.
 */
#include "kit/kivo_color_picker.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kit/kit_test_support.h"
#include "kit/kivo_panel.h"
#include "kit/kivo_popup.h"

namespace {

TEST(KivoColorEditor, ValidCodesAreSixAsciiHexDigits) {
  // Full-width digits fail because they lie outside ASCII, and a sign or a leading "#" fails even
  // though the rest are digits.
  const std::vector<std::pair<QString, bool>> cases = {
      {QStringLiteral("6658d3"), true},   {QStringLiteral("00FF7F"), true}, {QStringLiteral("#6658d3"), false},
      {QStringLiteral("6658dg"), false},  {QStringLiteral("6658d"), false}, {QStringLiteral("+12345"), false},
      {QStringLiteral("６６５８ｄ３"), false}, {QString(), false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(KivoColorEditor::valid(text), expected) << text.toStdString();
}

TEST(KivoColorEditor, ChannelsFormatHalvesAwayFromZero) {
  // 0.5 × 255 = 127.5 rounds up to 128, "80"; 88 and 211 come back as "58" and "D3".
  EXPECT_EQ(KivoColorEditor::hexOf({0.5, 88 / 255.0, 211 / 255.0}), QStringLiteral("8058D3"));
  EXPECT_EQ(KivoColorEditor::hexOf({1, 0, 1}), QStringLiteral("FF00FF"));
}

class KivoColorPickerTest : public testing::Test {
protected:
  void SetUp() override {
    Motion::setReduceMotionOverride(true);
    preferences = KitTest::preferences(QStringLiteral("kit-picker-test"));
    window = KitTest::window();
    picker = new KivoColorPicker(PreferencesTheme::of(preferences), window.get());
    picker->move(600, 80);
    picker->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    Motion::setReduceMotionOverride(std::nullopt);
    preferences->storage()->removeAll();
  }
  KivoColorEditor* open() {
    // As a real display does it: the window active again before the click,
    // and the editor's panel active before the keys.
    EXPECT_TRUE(KitTest::waitUntilActive(window.get()));
    QTest::mouseClick(picker, Qt::LeftButton);
    QApplication::processEvents();
    if (KivoPanel* panel = picker->popup()->panel()) {
      EXPECT_TRUE(KitTest::waitUntilActive(panel));
    }
    return picker->editor();
  }

  std::shared_ptr<BrowserPreferences> preferences;
  std::unique_ptr<QWidget> window;
  KivoColorPicker* picker = nullptr;
};

TEST_F(KivoColorPickerTest, OpensOnTheStoredAccent) {
  EXPECT_EQ(picker->toolTip(), QStringLiteral("Özel vurgu rengi"));
  // 34 by 34 is the fixed frame; focus in the field comes from the editor's showEvent().
  EXPECT_EQ(picker->size(), QSize(34, 34));
  KivoColorEditor* editor = open();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->hex(), QStringLiteral("6658D3"));
  EXPECT_EQ(editor->window()->focusWidget(), editor->field());
  EXPECT_DOUBLE_EQ(editor->channels()[0], 102 / 255.0);
  EXPECT_DOUBLE_EQ(editor->channels()[1], 88 / 255.0);
  EXPECT_DOUBLE_EQ(editor->channels()[2], 211 / 255.0);
  EXPECT_EQ(editor->previewColor(), QColor(0x66, 0x58, 0xD3));
  EXPECT_EQ(editor->hint(), QStringLiteral("Renkler anında önizlenir ve bu bilgisayarda saklanır."));
  EXPECT_EQ(editor->width(), KivoColorEditor::kWidth);
}

TEST_F(KivoColorPickerTest, AnIncompleteCodeDisablesApplyAndReturnDoesNothing) {
  KivoColorEditor* editor = open();
  ASSERT_TRUE(editor);
  // One Backspace leaves "6658D", five characters, so apply() returns early on Return: the accent
  // stays stored and the preview, which refresh() does not re-parse, is unchanged.
  QTest::keyClick(editor->field(), Qt::Key_Backspace);
  EXPECT_EQ(editor->hint(), QStringLiteral("6 haneli bir HEX kodu gir: 6658D3"));
  EXPECT_FALSE(editor->applyButton()->isEnabled());
  QTest::keyClick(editor->field(), Qt::Key_Return);
  EXPECT_EQ(preferences->accentHex(), QStringLiteral("6658d3"));
  EXPECT_EQ(editor->previewColor(), QColor(0x66, 0x58, 0xD3));
  EXPECT_TRUE(picker->isOpen());
}

// The darkest pixel of `widget`'s drawing, as a luminance: its text's.
int darkest(QWidget* widget) {
  // Grabs the widget's own drawing and keeps the lowest gray value over all its pixels.
  const QImage image = widget->grab().toImage();
  int least = 255;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) least = std::min(least, qGray(image.pixel(x, y)));
  }
  return least;
}

TEST_F(KivoColorPickerTest, ADisabledUygulaLooksDisabled) {
  KivoColorEditor* editor = open();
  ASSERT_TRUE(editor);
  KivoButton* apply = editor->applyButton();
  ASSERT_TRUE(apply->isEnabled());
  const int enabled = darkest(apply);
  QTest::keyClick(editor->field(), Qt::Key_Backspace);
  ASSERT_FALSE(apply->isEnabled());
  const int disabled = darkest(apply);
  // Ink on the code row's fill, then the same title faint.
  EXPECT_GT(disabled, enabled + 60) << enabled << " enabled, " << disabled << " disabled";
  // Typing "3" restores the same six digits, so the enabled drawing must match exactly.
  QTest::keyClicks(editor->field(), QStringLiteral("3"));
  ASSERT_TRUE(apply->isEnabled());
  EXPECT_EQ(darkest(apply), enabled);
}

// A click on "Uygula" leaves the keyboard in the code field: disabled, the
// next key completes the code there and "Uygula" comes on; enabled, it
// applies the code and the next key edits it again.
TEST_F(KivoColorPickerTest, AClickOnUygulaLeavesTheKeyboardInTheField) {
  KivoColorEditor* editor = open();
  ASSERT_TRUE(editor);
  KivoButton* apply = editor->applyButton();
  QTest::keyClick(editor->field(), Qt::Key_Backspace);
  ASSERT_FALSE(apply->isEnabled());
  ASSERT_EQ(QApplication::focusWidget(), editor->field());
  // Through the panel's window, where the pointer's press arrives.
  QWindow* panel = apply->window()->windowHandle();
  // The click goes to the panel's window at the button's centre, so it passes through the button's
  // press handling, which must leave the focus in the field even while the button is disabled.
  QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, apply->mapTo(apply->window(), apply->rect().center()));
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), editor->field());
  QTest::keyClick(panel, Qt::Key_3);
  EXPECT_EQ(editor->hex(), QStringLiteral("6658D3"));
  ASSERT_TRUE(apply->isEnabled());
  // Enabled, it applies the code and leaves the keyboard there too.
  QTest::keyClick(panel, Qt::Key_Backspace);
  // "6658D" then "0" makes "6658D0", which the click stores in lower case.
  QTest::keyClick(panel, Qt::Key_0);
  QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, apply->mapTo(apply->window(), apply->rect().center()));
  QApplication::processEvents();
  EXPECT_EQ(preferences->accentHex(), QStringLiteral("6658d0"));
  EXPECT_EQ(QApplication::focusWidget(), editor->field());
  QTest::keyClick(panel, Qt::Key_Backspace);
  EXPECT_EQ(editor->hex(), QStringLiteral("6658D"));
  EXPECT_TRUE(picker->isOpen());
}

// Tab goes round the editor's controls and stops on nothing unseen.
TEST_F(KivoColorPickerTest, TabVisitsOnlyTheEditorsControls) {
  KivoColorEditor* editor = open();
  ASSERT_TRUE(editor);
  const QList<QWidget*> controls{editor->closeButton(), editor->slider(0), editor->slider(1),
                                 editor->slider(2),     editor->field(),   editor->applyButton()};
  QList<QWidget*> visited;
  // Two full rounds of Tab; every stop must be one of the six controls and every control must be
  // reached.
  for (int step = 0; step < 2 * controls.size(); ++step) {
    QTest::keyClick(editor->window()->focusWidget(), Qt::Key_Tab);
    visited.append(editor->window()->focusWidget());
  }
  for (QWidget* stop : visited) {
    EXPECT_TRUE(controls.contains(stop)) << (stop ? stop->metaObject()->className() : "nothing");
  }
  for (QWidget* control : controls) EXPECT_TRUE(visited.contains(control)) << control->metaObject()->className();
}

TEST_F(KivoColorPickerTest, TypedCodesApplyOnReturnOrUygulaInLowerCase) {
  KivoColorEditor* editor = open();
  ASSERT_TRUE(editor);
  editor->field()->clear();
  QTest::keyClicks(editor->field(), QStringLiteral("00ff7f"));
  QTest::keyClick(editor->field(), Qt::Key_Return);
  EXPECT_EQ(preferences->accentHex(), QStringLiteral("00ff7f"));
  EXPECT_EQ(editor->hex(), QStringLiteral("00ff7f"));
  // "00ff7f" gives a green of 255 and a blue of 0x7F = 127, while the field keeps the lower case
  // it was typed in.
  EXPECT_DOUBLE_EQ(editor->channels()[1], 1.0);
  EXPECT_DOUBLE_EQ(editor->channels()[2], 127 / 255.0);
  EXPECT_TRUE(picker->isOpen());
  editor->field()->setText(QStringLiteral("25846A"));
  QTest::mouseClick(editor->applyButton(), Qt::LeftButton);
  EXPECT_EQ(preferences->accentHex(), QStringLiteral("25846a"));
  // The accent also reaches the preferences' storage under its key.
  EXPECT_EQ(preferences->storage()->text(QStringLiteral("kivo.accent")), QStringLiteral("25846a"));
}

TEST_F(KivoColorPickerTest, EverySliderStepStoresTheAccent) {
  KivoColorEditor* editor = open();
  ASSERT_TRUE(editor);
  int writes = 0;
  QObject::connect(preferences.get(), &BrowserPreferences::accentHexChanged, [&] { ++writes; });
  // First write: red 0.5 gives "8058D3".
  editor->setChannel(0, 0.5);
  EXPECT_EQ(editor->hex(), QStringLiteral("8058D3"));
  EXPECT_EQ(preferences->accentHex(), QStringLiteral("8058d3"));
  // A drag across the red slider reports every step.
  ChannelSlider* red = editor->slider(0);
  // Pressing at the knob's leftmost centre sets red to 0 (second write); the move, built by hand
  // so it carries the held left button that mouseMoveEvent() checks, reaches the far end, red 1
  // (third write), giving "ff58d3".
  QTest::mousePress(red, Qt::LeftButton, {}, QPoint(red->height() / 2, red->height() / 2));
  QMouseEvent move(QEvent::MouseMove, QPointF(red->width() - red->height() / 2, red->height() / 2),
                   red->mapToGlobal(QPointF(red->width() - red->height() / 2, red->height() / 2)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(red, &move);
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(preferences->accentHex(), QStringLiteral("ff58d3"));
}

TEST_F(KivoColorPickerTest, CloseButtonAndEscapeKeepTheAccent) {
  KivoColorEditor* editor = open();
  ASSERT_TRUE(editor);
  // Blue 0 is stored at once, so closing by button or Escape keeps "665800" without any apply.
  editor->setChannel(2, 0);
  QTest::mouseClick(editor->closeButton(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(picker->popup()->isOpen());
  EXPECT_EQ(preferences->accentHex(), QStringLiteral("665800"));
  editor = open();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->hex(), QStringLiteral("665800"));
  QTest::keyClick(editor->field(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(picker->popup()->isOpen());
}

TEST_F(KivoColorPickerTest, AStoredPlusSignCodeOpensAsInvalid) {
  // The stored "+12345" is shown unchanged and parses to the channels 1, 35 and 69, yet valid()
  // rejects the sign, so the apply button starts disabled.
  preferences->setAccentHex(QStringLiteral("+12345"));
  KivoColorEditor* editor = open();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->hex(), QStringLiteral("+12345"));
  EXPECT_DOUBLE_EQ(editor->channels()[0], 1 / 255.0);
  EXPECT_DOUBLE_EQ(editor->channels()[1], 35 / 255.0);
  EXPECT_DOUBLE_EQ(editor->channels()[2], 69 / 255.0);
  EXPECT_FALSE(editor->applyButton()->isEnabled());
}

}  // namespace
