// Helpers of the tests that follow the keyboard into a scrolled page from
// outside it: a window with a field and a pane above the page, as a browser
// window has its address field and its developer tools, and the ways the
// keyboard comes in from them.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace KitTest {

// How the keyboard comes into the page.
enum class Arrival {
  Tab,          // Tab from the field
  Backtab,      // Shift+Tab from the field
  PaneCloses,   // the pane closes with the focus in it
  MadeJustNow,  // the page makes a control and focuses it in the same turn
};

struct ArrivalCase {
  const char* name;
  Arrival arrival;
  bool startAtEnd;  // the page scrolled to its end first, else to its top
};

// The ways in from outside the page, each with the page scrolled away from
// where the keyboard lands: Tab lands at the top of the page, Shift+Tab at
// its end, and a closing pane hands the focus to the page's first control.
inline std::vector<ArrivalCase> arrivalsFromOutside() {
  return {
      {"Tab from the field", Arrival::Tab, true},
      {"Shift+Tab from the field", Arrival::Backtab, false},
      {"a pane closing with the focus", Arrival::PaneCloses, true},
  };
}

// `window` laid out as a field, a pane and then the page the test adds; the
// pane shows only where `arrival` closes it, as the developer tools show only
// while they are open.
class ArrivalWindow {
public:
  ArrivalWindow(std::unique_ptr<QWidget> window, Arrival arrival)
      : m_window(std::move(window)),
        m_arrival(arrival),
        m_layout(new QVBoxLayout(m_window.get())),
        m_field(new QLineEdit(m_window.get())),
        m_pane(new QWidget(m_window.get())),
        m_paneButton(new QPushButton(QStringLiteral("Öğeler"), m_pane)) {
    m_layout->addWidget(m_field);
    m_layout->addWidget(m_pane);
    m_pane->setVisible(arrival == Arrival::PaneCloses);
  }

  QWidget& window() const { return *m_window; }
  QLineEdit* field() const { return m_field; }

  // Puts `page` under the field and the pane, taking the height left.
  void addPage(QWidget* page) { m_layout->addWidget(page, 1); }

  // Brings the keyboard towards the page as the arrival says. For
  // MadeJustNow it only gives the field the focus: the test then makes the
  // page's control and focuses it.
  void arrive() {
    switch (m_arrival) {
      case Arrival::Tab:
      case Arrival::Backtab:
        m_field->setFocus(Qt::ShortcutFocusReason);
        QTest::keyClick(m_window->windowHandle(), m_arrival == Arrival::Backtab ? Qt::Key_Backtab : Qt::Key_Tab);
        break;
      case Arrival::PaneCloses:
        m_paneButton->setFocus(Qt::TabFocusReason);
        m_pane->hide();
        break;
      case Arrival::MadeJustNow:
        m_field->setFocus(Qt::TabFocusReason);
        break;
    }
  }

private:
  std::unique_ptr<QWidget> m_window;
  Arrival m_arrival;
  QVBoxLayout* m_layout;
  QLineEdit* m_field;
  QWidget* m_pane;
  QPushButton* m_paneButton;
};

// Expects the keyboard on `expected`, and `expected` whole in the sight of
// `area` once the page has had its loop turn.
inline void expectLandedInSight(QWidget* expected, QScrollArea& area) {
  ASSERT_EQ(QApplication::focusWidget(), expected);
  QApplication::processEvents();
  const QRect place(expected->mapTo(area.viewport(), QPoint(0, 0)), expected->size());
  EXPECT_TRUE(area.viewport()->rect().contains(place))
      << place.top() << " " << place.bottom() << " in " << area.viewport()->height();
}

}  // namespace KitTest
