// A whole window over the real renderer: a local page is fetched, laid out
// and drawn, and its links are followed by pointer and by keyboard; every
// window shows Kivo's icon.
#include "chrome/window_flow_test_support.h"

namespace {

TEST_F(WindowFlowTest, AClickOnALinkFollowsIt) {
  const QString page = folder.filePath(QStringLiteral("page.html"));
  ASSERT_TRUE(open(page, QStringLiteral("Flow")));
  QTest::mouseClick(window(), Qt::LeftButton, {}, linkCentre(QStringLiteral("#second")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return model().fragment() == QStringLiteral("second"); }, kLoadLimitMs));
  // The fragment's anchor is scrolled to the top of the page.
  ASSERT_TRUE(showsTitle(QStringLiteral("Flow")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return scene() && scene()->verticalScrollBar()->value() > 1000; }, kLoadLimitMs));

  model().navigate(page);
  ASSERT_TRUE(showsTitle(QStringLiteral("Flow")));
  QTest::mouseClick(window(), Qt::LeftButton, {}, linkCentre(QStringLiteral("other.html")));
  EXPECT_TRUE(showsTitle(QStringLiteral("Other")));
}

TEST_F(WindowFlowTest, TabAndReturnFollowALinkAndShiftTabStartsAtTheLast) {
  ASSERT_TRUE(open(folder.filePath(QStringLiteral("page.html")), QStringLiteral("Flow")));
  canvas()->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas()->hasFocus(); }, kLoadLimitMs));

  const int last = static_cast<int>(canvas()->links().size()) - 1;
  QTest::keyClick(window(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(canvas()->focusedLink(), last) << "the first Shift-Tab focuses the last link";
  QTest::keyClick(window(), Qt::Key_Tab);
  EXPECT_EQ(canvas()->focusedLink(), 0) << "Tab wraps to the first";
  QTest::keyClick(window(), Qt::Key_Backtab, Qt::ShiftModifier);
  QTest::keyClick(window(), Qt::Key_Return);
  EXPECT_TRUE(showsTitle(QStringLiteral("Other"))) << "Return follows the last link, to the other page";
}

// Space, Shift+Space, End and Home scroll the page through the window, as
// the window system delivers them, past the menus' shortcuts.
TEST_F(WindowFlowTest, SpaceEndAndHomeScrollThePage) {
  ASSERT_TRUE(open(folder.filePath(QStringLiteral("page.html")), QStringLiteral("Flow")));
  ASSERT_TRUE(activate());
  canvas()->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas()->hasFocus(); }, kLoadLimitMs));
  SceneView* view = controller->browserWindow().findChild<SceneView*>();
  QScrollBar* bar = view->verticalScrollBar();
  // A page less the strip of the old view that stays in sight.
  const int step = PageScrollKeys::pageStep(view->viewport()->height());
  ASSERT_GT(bar->maximum(), 2 * step);
  ASSERT_EQ(bar->value(), 0);

  QTest::keyClick(window(), Qt::Key_Space);
  EXPECT_EQ(bar->value(), step) << "Space scrolls a page down";
  QTest::keyClick(window(), Qt::Key_End);
  EXPECT_EQ(bar->value(), bar->maximum()) << "End goes to the end";
  QTest::keyClick(window(), Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(bar->value(), bar->maximum() - step) << "Shift+Space scrolls a page up";
  QTest::keyClick(window(), Qt::Key_Home);
  EXPECT_EQ(bar->value(), 0) << "Home returns to the top";
  EXPECT_EQ(canvas()->focusedLink(), -1) << "no link was focused on the way";
}

#ifdef KIVO_HAVE_XCB
// The size in 32-bit words of `window`'s _NET_WM_ICON on the X server: each
// image of the icon is its width, its height and its pixels.
uint32_t netWmIconLength(QWidget& window) {
  xcb_connection_t* connection = X11Server::connection();
  if (!connection) return 0;
  const std::uint32_t icon = X11Server::existingAtom(connection, "_NET_WM_ICON");
  if (icon == XCB_ATOM_NONE) return 0;
  return static_cast<uint32_t>(
      X11Server::propertyValues(connection, static_cast<std::uint32_t>(window.winId()), icon, XCB_ATOM_CARDINAL,
                                1u << 20)
          .size());
}

// Every window shows Kivo's icon in the window lists and switchers: each
// browser window, a free-standing file panel and a dialog's sheet.
TEST_F(WindowFlowTest, EveryWindowHasKivosIcon) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  BrowserWindowController* second = workspace->newWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second->browserWindow()));
  const QPointer<QFileDialog> panel = OpenPanel::begin([](const QString&) {}, nullptr, SessionKind::Normal);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.data()));
  const QPointer<KivoPanel> sheet = KivoDialog::show(&controller->browserWindow(), nullptr, QStringLiteral("t"),
                                                     QStringLiteral("m"), std::nullopt);
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.data()));
  const QList<QWidget*> windows{&controller->browserWindow(), &second->browserWindow(), panel.data(), sheet.data()};
  for (QWidget* shown : windows) {
    // The 16-pixel image alone takes 2 + 16 x 16 words.
    EXPECT_GE(netWmIconLength(*shown), 2u + 16 * 16) << shown->metaObject()->className();
  }
  panel->close();
  sheet->close();
}
#endif

}  // namespace
