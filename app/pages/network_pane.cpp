/*
 * Turns the selected tab's network response into text lines and shows them as a column of labels
 * inside a scroll area made once in the constructor. refresh() always updates the texts that
 * lines() returns, but builds a new label column only when those texts differ from the last ones
 * built, so repeated refreshes over an unchanged response leave the widgets alone.
 */
#include "pages/network_pane.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/kit_fonts.h"
#include "kit/kit_label.h"
#include "kit/preferences_theme.h"
#include "pages/devtools_scroll_area.h"
#include "pages/devtools_text.h"

NetworkPane::NetworkPane(BrowserModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // A line with no place to wrap (a long address or header) scrolls
  // sideways.
  m_scroll = DevToolsScrollArea::make(PreferencesTheme::of(model->preferences()),
                                      DevToolsScrollArea::Sideways::AsNeeded, this);
  layout->addWidget(m_scroll);
}

void NetworkPane::refresh() {
  // Assumes selectedIndex() names an existing tab.
  const BrowserTab& tab = m_model->tabs().at(m_model->selectedIndex());
  const QList<DevToolsText::NetworkLine> lines = DevToolsText::networkLines(tab.networkResponse);
  m_lines.clear();
  for (const auto& line : lines) m_lines.append(line.text);
  // The lines follow the scheme by themselves; only new lines are built.
  if (m_builtLines == m_lines) return;
  // m_builtLines starts empty, so the first refresh always builds, even when there are no lines.
  m_builtLines = m_lines;

  const std::shared_ptr<KitTheme> theme = PreferencesTheme::of(m_model->preferences());
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  for (const auto& line : lines) {
    auto* label = new KitLabel(line.text, KitFonts::monospaced(12),
                               line.muted ? KitLabel::Tone::Muted : KitLabel::Tone::Ink, theme, 0, content);
    label->setWordWrap(true);
    if (line.selectable) label->setSelectable();
    column->addWidget(label);
  }
  column->addStretch(1);
  // The scroll area takes the new column and destroys the one it showed before.
  m_scroll->setWidget(content);
}
