// The pages' push button in the desktop's bordered style, for their
// secondary actions ("İptal", "Önbelleği temizle") and, prominent, for a
// page's one main action ("Başlangıca dön", "Dosyayı indir…"): 13-pt text
// padded 5 by 12 in a frame rounded 6 pt with a 1-pt border, and the hand
// pointer while enabled. Plain: ink on the surface with the ink at 0.2 as
// the border, the primary colour at 0.065 under the pointer and at 0.12
// pressed; prominent: white on the accent with a darker accent border,
// lighter under the pointer and darker pressed. The colours follow the
// theme's scheme and accent.
//
// Keyboard: the kit's rule (KeyActivation: Tab focus, Space and Return act,
// a press moves no focus) and the kit's focus ring with the frame's corners,
// in place of the desktop's own focus frame. Main thread.
#pragma once

#include <QPushButton>

#include <memory>

#include "kit/kit_theme.h"

class FocusRing;

class KivoBorderedButton : public QPushButton {
  Q_OBJECT

public:
  static constexpr double kCornerRadius = 6;
  static constexpr double kPoints = 13;

  KivoBorderedButton(const QString& title, bool prominent, std::shared_ptr<KitTheme> theme,
                     QWidget* parent = nullptr);

  bool prominent() const { return m_prominent; }
  // The fill and label colours at rest in the current scheme and accent.
  QColor fillColor() const;
  QColor labelColor() const;
  FocusRing* focusRing() const { return m_focusRing; }

private:
  void restyle();

  bool m_prominent;
  std::shared_ptr<KitTheme> m_theme;
  FocusRing* m_focusRing;
};
