/*
 * Checks that the kit's labels, buttons and colour editor take their scheme, accent and
 * reduce-motion answer from the KitTheme they are handed rather than from the desktop. FixedTheme
 * keeps those values in memory, emits schemeChanged and accentChanged as a real theme would, and
 * records every accent write. Each case builds a control over one shared FixedTheme, changes the
 * theme, and reads the control's palette, fill, feedback or writes. TearDown clears the
 * reduce-motion override so the next case starts from the desktop's own rule.
 */
#include "kit/kit_theme.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <vector>

#include "kit/kit_fonts.h"
#include "kit/kit_label.h"
#include "kit/kivo_action_button.h"
#include "kit/kivo_button.h"
#include "kit/kivo_color_picker.h"
#include "kit/motion.h"
#include "kit/palette.h"

namespace {

// A theme kept in memory: the kit's controls must draw, animate and write
// the accent through whatever theme they are given.
class FixedTheme : public KitTheme {
public:
  ColorScheme scheme() const override { return m_scheme; }
  QColor accent() const override { return QColor(QStringLiteral("#") + m_accentHex); }
  QString accentHex() const override { return m_accentHex; }
  // Records the hex exactly as written and emits accentChanged, so a case can see both what a
  // control wrote and that widgets repaint.
  void setAccentHex(const QString& hex) override {
    m_accentHex = hex;
    writes.push_back(hex);
    Q_EMIT accentChanged();
  }
  bool reduceMotion() const override { return m_reduceMotion; }

  void setScheme(ColorScheme scheme) {
    m_scheme = scheme;
    Q_EMIT schemeChanged();
  }
  // Emits no signal: the buttons ask reduceMotion() each time they compute their feedback.
  void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }

  std::vector<QString> writes;

private:
  ColorScheme m_scheme = ColorScheme::Light;
  // Reads back as QColor(0x25, 0x84, 0x6A) for the action fill and as "25846A" in the colour
  // editor.
  QString m_accentHex = QStringLiteral("25846a");
  bool m_reduceMotion = false;
};

class KitThemeTest : public testing::Test {
protected:
  // The desktop's rule says the opposite of the theme in every case below.
  void TearDown() override { Motion::setReduceMotionOverride(std::nullopt); }

  std::shared_ptr<FixedTheme> theme = std::make_shared<FixedTheme>();
};

TEST_F(KitThemeTest, LabelsTakeTheThemesSchemeAndFollowItsChanges) {
  KitLabel label(QStringLiteral("Metin"), KitFonts::system(12), KitLabel::Tone::Muted, theme);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), Palette::colors(ColorScheme::Light).muted);
  theme->setScheme(ColorScheme::Dark);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), Palette::colors(ColorScheme::Dark).muted);
  theme->setAccentHex(QStringLiteral("112233"));
  KitLabel accent(QStringLiteral("Metin"), KitFonts::system(12), KitLabel::Tone::Accent, theme);
  // Too dark to read on the dark scheme's grounds: drawn in its text tone.
  EXPECT_EQ(accent.palette().color(QPalette::WindowText),
            Palette::accentText(QColor(0x11, 0x22, 0x33), ColorScheme::Dark));
  EXPECT_NE(accent.palette().color(QPalette::WindowText), QColor(0x11, 0x22, 0x33));
}

TEST_F(KitThemeTest, LabelsUnderAStyleSheetDrawInTheSchemeOfNow) {
  // A style sheet above a label puts back, each time it polishes again, the
  // palette it saw at its last polish: here the light one.
  QWidget holder;
  holder.setStyleSheet(QStringLiteral("QWidget { background: transparent; }"));
  auto* label = new KitLabel(QStringLiteral("Metin"), KitFonts::system(12), KitLabel::Tone::Ink, theme, 0, &holder);
  // Grabbing polishes and paints the label, so the style sheet records the light palette at this
  // point.
  holder.grab();
  theme->setScheme(ColorScheme::Dark);
  QWidget other;
  // Moving the label polishes it again; the check that follows requires the dark ink of now and
  // not the light palette recorded earlier.
  label->setParent(&other);
  label->grab();
  EXPECT_EQ(label->palette().color(QPalette::WindowText), Palette::colors(ColorScheme::Dark).ink);
}

TEST_F(KitThemeTest, ButtonsAskTheThemeWhetherToShrink) {
  struct Case {
    bool themeReduces;
    double buttonScale;
    double actionScale;
  };
  for (const Case& c : std::vector<Case>{{true, 1, 1}, {false, 0.98, 0.98}}) {
    // The desktop's override is always the opposite of the theme, so the scale seen shows whose
    // answer the buttons took.
    Motion::setReduceMotionOverride(!c.themeReduces);
    theme->setReduceMotion(c.themeReduces);
    KivoButton button(theme);
    button.setDown(true);
    KivoActionButton action(QStringLiteral("Tamam"), KivoActionStyle{true, false}, theme);
    action.setDown(true);
    EXPECT_EQ(button.targetFeedback().scale, c.buttonScale) << c.themeReduces;
    EXPECT_EQ(action.targetFeedback().scale, c.actionScale) << c.themeReduces;
  }
}

TEST_F(KitThemeTest, ProminentActionsFillWithTheThemesAccent) {
  KivoActionButton action(QStringLiteral("Tamam"), KivoActionStyle{true, false}, theme);
  EXPECT_EQ(action.fillColor(), QColor(0x25, 0x84, 0x6A));
  theme->setAccentHex(QStringLiteral("112233"));
  EXPECT_EQ(action.fillColor(), QColor(0x11, 0x22, 0x33));
}

TEST_F(KitThemeTest, TheColourEditorStartsFromAndWritesThroughTheTheme) {
  KivoColorEditor editor([] {}, theme);
  EXPECT_EQ(editor.hex(), QStringLiteral("25846A"));
  // Setting channel 0 to 1 turns 25846a into ff846a, the first write expected below.
  editor.setChannel(0, 1);
  editor.field()->setText(QStringLiteral("ABCDEF"));
  editor.apply();
  // Writes arrive lowercase even though the editor shows and takes uppercase hex.
  EXPECT_EQ(theme->writes, (std::vector<QString>{QStringLiteral("ff846a"), QStringLiteral("abcdef")}));
}

}  // namespace
