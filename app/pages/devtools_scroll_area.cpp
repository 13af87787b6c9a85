/*
 * Builds the scroll area each developer tools pane uses; with Sideways::Never the horizontal bar
 * is switched off, otherwise Qt's default as-needed policy stays.
 */
#include "pages/devtools_scroll_area.h"

#include <QScrollArea>

#include "kit/overlay_scroll_bar.h"

QScrollArea* DevToolsScrollArea::make(std::shared_ptr<KitTheme> theme, Sideways sideways, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  if (sideways == Sideways::Never) scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  new OverlayScrollBars(scroll, std::move(theme));
  return scroll;
}
