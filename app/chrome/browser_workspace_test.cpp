#include "chrome/browser_workspace.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#ifdef KIVO_HAVE_XCB
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#endif

#include <chrono>
#include <cstdlib>
#include <memory>

#include "frame/browser_window.h"
#include "frame/window_test_support.h"
#include "chrome/tab_drag_preview.h"
#include "chrome/tab_item_view.h"
#include "kit/kit_test_support.h"
#include "panels/file_panel_state.h"
#include "panels/open_panel.h"
#include "panels/panels_test_support.h"
#include "kit/palette.h"
#include "loading/document_cache.h"
#include "model/browser_model.h"
#include "model/browser_preferences.h"
#include "model/settings_store.h"
#include "model/web_address.h"
#include "profile/browsing_profile.h"
#include "platform/temporary_folder.h"
#include "panels/save_panel.h"

namespace {

// How long the tests wait for the window system's answer to a full-screen
// request: only a hang reaches it, beyond the bound at which the window
// gives a request up.
constexpr int kFullScreenAnswerWait = static_cast<int>((BrowserWindow::kFullScreenAnswerBound * 2).count());

class WorkspaceTest : public testing::Test {
protected:
  WorkspaceTest() {
    QApplication::setQuitOnLastWindowClosed(false);
    store = SettingsStore::open(KitTest::storeName(QStringLiteral("com.kivo.browser.tests.workspace")));
    auto preferences = std::make_shared<BrowserPreferences>(store);
    auto cache = std::make_shared<DocumentCache>();
    workspace = std::make_unique<BrowserWorkspace>(preferences, cache,
                                                   std::make_shared<BrowsingProfile>(false, QString(), cache));
    workspace->setScreenArea([](const QWidget&) { return std::optional<QRect>(QRect(0, 30, 2560, 1370)); });
  }
  ~WorkspaceTest() override {
    workspace.reset();
    store->removeAll();
  }

  // Closes the window of `controller` as its close button does, and lets the
  // deferred clean-up run.
  static void closeWindow(BrowserWindowController* controller) {
    controller->browserWindow().close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::shared_ptr<SettingsStore> store;
  std::unique_ptr<BrowserWorkspace> workspace;
};

TEST_F(WorkspaceTest, ANewWindowCascadesFromTheActiveOneAndBecomesActive) {
  BrowserWindowController* first = workspace->newWindow();
  BrowserWindowController* second = workspace->newWindow();
  EXPECT_EQ(first->browserWindow().geometry(), QRect(680, 310, 1200, 810)) << "the first window is centred";
  EXPECT_EQ(second->browserWindow().pos(), first->browserWindow().pos() + QPoint(28, 28));
  EXPECT_EQ(workspace->activeController(), second);
  EXPECT_EQ(workspace->controllers(), (QList<BrowserWindowController*>{first, second}));
  EXPECT_EQ(&first->model().profile()->history(), &second->model().profile()->history())
      << "normal windows share the normal profile";
  EXPECT_EQ(first->model().workspace(), workspace.get());
  EXPECT_EQ(first->model().browserWindow(), &first->browserWindow());
  EXPECT_EQ(first->browserWindow().minimumSize(), QSize(900, 600));
  EXPECT_EQ(first->browserWindow().windowTitle(), QStringLiteral("Yeni sekme — Kivo"));

  // A window that became main is the active one, whatever the system says.
  workspace->becameMain(first);
  EXPECT_EQ(workspace->activeController(), first);
  EXPECT_EQ(workspace->windowsFrontToBack(), (QList<BrowserWindowController*>{first, second}));
}

TEST_F(WorkspaceTest, PrivateWindowsAreSeparateSessionsEndedWithTheirLastWindow) {
  BrowserWindowController* normal = workspace->newWindow();
  BrowserWindowController* one = workspace->newWindow(nullptr, std::nullopt, true);
  BrowserWindowController* two = workspace->newWindow(nullptr, std::nullopt, true);
  EXPECT_EQ(one->browserWindow().windowTitle(), QStringLiteral("Yeni sekme — Kivo · Gizli pencere"));
  ASSERT_TRUE(one->model().isPrivate());
  EXPECT_NE(one->model().profile(), two->model().profile());
  EXPECT_NE(one->model().profile(), normal->model().profile());

  const std::shared_ptr<BrowsingProfile> first = one->model().profile();
  const std::shared_ptr<BrowsingProfile> second = two->model().profile();
  for (const auto& profile : {first, second, normal->model().profile()}) {
    profile->history().record(QStringLiteral("https://example.com/"), QStringLiteral("Example"),
                              profile->history().revision());
  }
  const QPointer<BrowserWindowController> watched(one);
  closeWindow(one);
  EXPECT_TRUE(watched.isNull()) << "the controller goes once its close is over";
  EXPECT_TRUE(first->history().entries().isEmpty()) << "the closed private session is cleared";
  EXPECT_EQ(second->history().entries().size(), 1) << "the other private window keeps its session";
  EXPECT_EQ(normal->model().profile()->history().entries().size(), 1);
  EXPECT_EQ(workspace->controllers(), (QList<BrowserWindowController*>{normal, two}));
  EXPECT_EQ(workspace->activeController(), two);
}

TEST_F(WorkspaceTest, ASystemWindowRepaintsWhenTheDesktopSwitchesSchemeAndAChosenOneStays) {
  BrowserWindowController* controller = workspace->newWindow();
  BrowserWindow& window = controller->browserWindow();
  BrowserPreferences& preferences = *workspace->preferences();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.windowHandle(), kFullScreenAnswerWait));
  // Points in the tab row, the toolbar and the page.
  const std::vector<QPoint> points = {{600, 20}, {900, 60}, {600, 500}};
  // What the window shows: its last painted pixels, not a fresh rendering.
  const auto colours = [&] {
    QCoreApplication::processEvents();
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    std::vector<QRgb> seen;
    for (const QPoint& point : points) seen.push_back(shot.pixel(point));
    return seen;
  };
  const auto colorsIn = [&](BrowserAppearance appearance) {
    preferences.setAppearance(appearance);
    return colours();
  };
  const std::vector<QRgb> light = colorsIn(BrowserAppearance::Light);
  const std::vector<QRgb> dark = colorsIn(BrowserAppearance::Dark);
  ASSERT_NE(light, dark);

  preferences.setAppearance(BrowserAppearance::System);
  const std::vector<QRgb> before = colours();
  {
    KitTest::DesktopSchemeSwitch desktop;
    EXPECT_NE(colours(), before);
    EXPECT_EQ(colours(), desktop.to == ColorScheme::Dark ? dark : light) << "drawn as in the chosen scheme";
  }
  EXPECT_EQ(colours(), before) << "and back with the desktop";

  for (BrowserAppearance chosen : {BrowserAppearance::Dark, BrowserAppearance::Light}) {
    const std::vector<QRgb> kept = colorsIn(chosen);
    KitTest::DesktopSchemeSwitch desktop;
    EXPECT_EQ(colours(), kept) << "a chosen scheme ignores the desktop";
    EXPECT_EQ(preferences.appearance(), chosen);
  }
}

// The mean luminance of what `widget` draws, from 0 (black) to 255 (white).
double meanLuminance(QWidget& widget) {
  const QImage image = widget.grab().toImage();
  double sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor colour = image.pixelColor(x, y);
      sum += 0.2126 * colour.red() + 0.7152 * colour.green() + 0.0722 * colour.blue();
    }
  }
  return image.isNull() ? -1 : sum / (double(image.width()) * image.height());
}

// The open panel and the save panel (a sheet of its window) are drawn in the
// chosen appearance, and follow a change of it while they are open; so does
// the question a panel asks in a window of its own, which is in the
// panels' font too.
TEST_F(WorkspaceTest, TheFilePanelsFollowTheAppearance) {
  TemporaryFolder home(QStringLiteral("kivo-workspace-test-"));
  const PanelsTest::Home homeVariable(QFile::encodeName(home.path()));
  BrowserPreferences& preferences = *workspace->preferences();
  preferences.setAppearance(BrowserAppearance::Dark);
  BrowserWindowController* controller = workspace->newWindow();
  const QPointer<QFileDialog> open = OpenPanel::begin([](const QString&) {}, nullptr, SessionKind::Normal);
  FileDialogSavePanel save(SessionKind::Normal);
  save.begin({QStringLiteral("Dosyayı indir"), QStringLiteral(" kaynağından indirilecek."),
              QStringLiteral("a.zip"), home.path(), true},
             &controller->browserWindow(), [](const std::optional<QUrl>&) {});
  const QPointer<QFileDialog> sheet = controller->browserWindow().findChild<QFileDialog*>();
  ASSERT_TRUE(open && sheet);
  auto* question = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kaydet"), QStringLiteral("a.zip zaten var."),
                                   QMessageBox::Yes | QMessageBox::No, sheet);
  question->ensurePolished();
  EXPECT_EQ(QFontInfo(question->font()).family(), QStringLiteral("Inter"));

  for (const BrowserAppearance appearance :
       {BrowserAppearance::Dark, BrowserAppearance::Light, BrowserAppearance::Dark}) {
    const bool dark = appearance == BrowserAppearance::Dark;
    SCOPED_TRACE(dark ? "dark" : "light");
    preferences.setAppearance(appearance);
    for (QFileDialog* panel : {open.data(), sheet.data()}) {
      const double luminance = meanLuminance(*panel);
      EXPECT_TRUE(dark ? luminance < 80 : luminance > 200) << luminance;
    }
    EXPECT_EQ(question->palette().color(QPalette::Window),
              Palette::colors(dark ? ColorScheme::Dark : ColorScheme::Light).background);
  }
  PanelsTest::end(open);
  PanelsTest::end(sheet);
}

// A download asks where it goes through the application's save panel from
// every window, private ones too; a panel a profile was given stays.
TEST_F(WorkspaceTest, EveryWindowsProfileAsksThroughTheSavePanel) {
  for (const bool privateMode : {false, true}) {
    SCOPED_TRACE(privateMode ? "private" : "normal");
    BrowserWindowController* controller = workspace->newWindow(nullptr, std::nullopt, privateMode);
    EXPECT_TRUE(controller->model().profile()->downloads().hasSavePanel());
  }
  // A panel of the profile's own (a test's) is the one that asks.
  struct Given : SavePanel {
    int asked = 0;
    void begin(const Request&, QWidget*, Completion done) override {
      ++asked;
      done(std::nullopt);
    }
  };
  auto model = std::make_shared<BrowserModel>(workspace->preferences());
  const auto given = std::make_shared<Given>();
  model->profile()->downloads().setSavePanel(given);
  BrowserWindowController* controller = workspace->newWindow(model);
  model->profile()->downloads().chooseDestination(QUrl(QStringLiteral("https://example.com/a.zip")),
                                                  QStringLiteral("a.zip"), &controller->browserWindow());
  EXPECT_EQ(given->asked, 1);
}

// A private window's panels, the save panel of its downloads and its open
// panel, led into a folder typed in them, leave that folder in no file:
// neither in Qt's own settings nor in the file where the normal windows'
// panels keep what they showed, which a normal window's panel writes next.
TEST_F(WorkspaceTest, APrivateWindowsPanelsLeaveTheirFolderInNoFile) {
  const TemporaryFolder root(QStringLiteral("kivo-workspace-test-"));
  const QString secret = root.filePath(QStringLiteral("gizli-klasor"));
  ASSERT_TRUE(QDir().mkpath(secret));
  BrowserWindowController* privateWindow = workspace->newWindow(nullptr, std::nullopt, true);
  BrowserWindowController* normalWindow = workspace->newWindow();
  // Each panel of `controller`'s window: led into the folder, then
  // cancelled.
  const auto usePanels = [&](BrowserWindowController* controller, const QString& folder) {
    BrowserWindow& window = controller->browserWindow();
    controller->model().profile()->downloads().chooseDestination(QUrl(QStringLiteral("https://example.com/a.zip")),
                                                                 QStringLiteral("a.zip"), &window);
    controller->model().openFile();
    const QList<QFileDialog*> panels = window.findChildren<QFileDialog*>();
    ASSERT_EQ(panels.size(), 2);
    for (QFileDialog* panel : panels) {
      auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(field, nullptr);
      field->setText(folder);
      QDialog& dialog = *panel;
      dialog.accept();
      EXPECT_EQ(QFileInfo(panel->directory().path()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
      const QPointer<QFileDialog> gone(panel);
      dialog.reject();
      PanelsTest::end(gone);
    }
  };
  usePanels(privateWindow, secret);
  usePanels(normalWindow, root.path());
  workspace->filePanelMemory().finishWork();
  const auto contents = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const QString kept = workspace->filePanelMemory().file();
  EXPECT_TRUE(contents(kept).contains("[FileDialog]")) << kept.toStdString();
  const QString qts = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
  for (const QString& file : {kept, qts}) EXPECT_FALSE(contents(file).contains("gizli-klasor")) << file.toStdString();
}

TEST_F(WorkspaceTest, TheFullScreenLayoutFollowsOnlyWhatTheWindowSystemDid) {
  BrowserWindowController* controller = workspace->newWindow();
  BrowserWindow& window = controller->browserWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.windowHandle(), kFullScreenAnswerWait));
  constexpr int wait = kFullScreenAnswerWait;
  const auto windowed = [&] { return !window.chromeState().isFullScreen() && !window.fullScreenChrome(); };
  QSignalSpy refused(&window, &BrowserWindow::didFailToEnterFullScreen);
  // A window system that never answers, where any bound ends the wait the
  // same way; and the real one, with the real bound.
  const auto unanswered = [&] {
    window.setFullScreenRequest([](BrowserWindow&, bool) { return true; });
    window.setFullScreenAnswerBound(std::chrono::milliseconds(50));
  };
  const auto answered = [&] {
    window.setFullScreenRequest(nullptr);
    window.setFullScreenAnswerBound(BrowserWindow::kFullScreenAnswerBound);
  };

  unanswered();
  window.toggleFullScreen();
  EXPECT_TRUE(windowed()) << "no full-screen layout before the window system answered";
  ASSERT_TRUE(QTest::qWaitFor([&] { return refused.count() == 1; }, wait));
  EXPECT_TRUE(windowed());
  EXPECT_FALSE(controller->model().notice()) << "a refused entry leaves the window as it was";

  answered();
  window.toggleFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.chromeState().isFullScreen(); }, wait));
  EXPECT_NE(window.fullScreenChrome(), nullptr);

  QSignalSpy stuck(&window, &BrowserWindow::didFailToExitFullScreen);
  unanswered();
  window.toggleFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return stuck.count() == 1; }, wait));
  EXPECT_TRUE(window.chromeState().isFullScreen());
  EXPECT_EQ(controller->model().notice(), QStringLiteral("Tam ekrandan çıkılamadı; sekmen bu pencerede kaldı."));

  answered();
  window.toggleFullScreen();
  ASSERT_TRUE(QTest::qWaitFor(windowed, wait));
}

// Run on a real X server (the _x11 entry); skipped elsewhere.
class WorkspaceOnX11Test : public WorkspaceTest {
protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  }
};

// On plain X no window manager carries full screen out: the window covers
// its screen itself, and the chrome follows as it would under one.
TEST_F(WorkspaceOnX11Test, FullScreenCoversTheScreenWithoutAWindowManagerToo) {
  BrowserWindowController* controller = workspace->newWindow();
  BrowserWindow& window = controller->browserWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.windowHandle(), kFullScreenAnswerWait));
  const QRect before = window.geometry();
  QSignalSpy entered(&window, &BrowserWindow::didEnterFullScreen);
  QSignalSpy refused(&window, &BrowserWindow::didFailToEnterFullScreen);

  window.toggleFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return entered.count() + refused.count() > 0; }, kFullScreenAnswerWait));
  ASSERT_EQ(entered.count(), 1) << "the request was refused";
  EXPECT_TRUE(window.geometry().contains(window.screen()->geometry()));
  EXPECT_EQ(shownFrame(window), window.screen()->geometry()) << "as the X server shows it";
  EXPECT_TRUE(window.windowState().testFlag(Qt::WindowFullScreen));
  EXPECT_TRUE(window.chromeState().isFullScreen());
  EXPECT_NE(window.fullScreenChrome(), nullptr);

  window.toggleFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isFullScreenMode() && window.geometry() == before; },
                              kFullScreenAnswerWait))
      << testing::PrintToString(window.geometry());
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownFrame(window) == before; }, kFullScreenAnswerWait))
      << testing::PrintToString(shownFrame(window));
  EXPECT_FALSE(window.chromeState().isFullScreen());
  EXPECT_EQ(window.fullScreenChrome(), nullptr);
  EXPECT_FALSE(window.windowState().testFlag(Qt::WindowFullScreen));
  EXPECT_EQ(refused.count(), 0);
}

TEST_F(WorkspaceTest, AGivenModelKeepsItsProfileAndClosingUnlinksIt) {
  auto model = std::make_shared<BrowserModel>(workspace->preferences(), nullptr, std::nullopt, workspace->profile());
  BrowserWindowController* controller = workspace->newWindow(model, std::nullopt, true);
  EXPECT_FALSE(controller->model().isPrivate()) << "privateMode is ignored for a given model";
  model->newTab();
  closeWindow(controller);
  EXPECT_EQ(model->workspace(), nullptr);
  EXPECT_EQ(model->browserWindow(), nullptr);
  EXPECT_EQ(model->tabs().size(), 1) << "the model was reset when its window closed";
  EXPECT_TRUE(workspace->controllers().isEmpty());
  EXPECT_EQ(workspace->activeController(), nullptr);
}

TEST_F(WorkspaceTest, DetachMovesTheTabIntoAWindowOfTheSameProfile) {
  BrowserWindowController* source = workspace->newWindow(nullptr, std::nullopt, true);
  BrowserModel& model = source->model();
  model.setDevToolsVisible(true);
  model.newTab();
  const QUuid moved = model.selectedID();

  ASSERT_TRUE(workspace->detach(moved, model));
  ASSERT_EQ(workspace->controllers().size(), 2);
  BrowserWindowController* opened = workspace->controllers().last();
  EXPECT_EQ(opened->model().selectedID(), moved);
  EXPECT_EQ(opened->model().profile(), model.profile()) << "a private tab stays in its session";
  EXPECT_TRUE(opened->model().devToolsVisible());
  EXPECT_EQ(model.tabs().size(), 1);

  // With one tab left nothing is split; an unknown tab is refused.
  EXPECT_TRUE(workspace->detach(model.selectedID(), model));
  EXPECT_EQ(workspace->controllers().size(), 2);
  EXPECT_FALSE(workspace->detach(QUuid::createUuid(), model));
}

TEST_F(WorkspaceTest, TransferMovesATabWithinOneProfileOnly) {
  BrowserWindowController* left = workspace->newWindow();
  BrowserWindowController* right = workspace->newWindow();
  BrowserWindowController* secret = workspace->newWindow(nullptr, std::nullopt, true);
  BrowserModel& source = left->model();
  source.newTab();
  const QUuid moved = source.selectedID();

  EXPECT_FALSE(workspace->transfer(moved, source, source, 0)) << "the same window";
  EXPECT_FALSE(workspace->transfer(moved, source, secret->model(), 0)) << "a private window is another session";
  EXPECT_FALSE(workspace->transfer(QUuid::createUuid(), source, right->model(), 0)) << "a tab the source lacks";

  ASSERT_TRUE(workspace->transfer(moved, source, right->model(), 0));
  EXPECT_EQ(right->model().tabs().first().id(), moved);
  EXPECT_EQ(right->model().selectedID(), moved);
  EXPECT_EQ(workspace->activeController(), right);
  EXPECT_FALSE(workspace->transfer(moved, right->model(), right->model(), 1));

  // The source's last tab leaves: its window closes.
  const QUuid last = source.selectedID();
  const QPointer<BrowserWindowController> emptied(left);
  ASSERT_TRUE(workspace->transfer(last, source, right->model(), 99));
  EXPECT_EQ(right->model().tabs().last().id(), last) << "the index is clamped";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(emptied.isNull());
  EXPECT_EQ(workspace->controllers(), (QList<BrowserWindowController*>{right, secret}));
}

TEST_F(WorkspaceTest, ADropOutsideAnyStripOpensAWindowAndTheCardEnds) {
  BrowserWindowController* source = workspace->newWindow();
  BrowserModel& model = source->model();
  model.newTab();
  const QUuid dragged = model.selectedID();
  const QPoint outside(40, 1200);  // below every window

  workspace->updateDragPreview(dragged, model, outside);
  TabDragPreview* card = workspace->dragPreview();
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->isVisible());
  EXPECT_EQ(card->detail(), QStringLiteral("Yeni pencere açmak için bırak"));
  EXPECT_EQ(card->title(), QStringLiteral("Yeni sekme"));
  EXPECT_FALSE(card->isActiveWindow()) << "the card never takes activation from the dragging window";

  ASSERT_TRUE(workspace->dropTab(dragged, model, outside));
  EXPECT_EQ(workspace->dragPreview(), nullptr);
  ASSERT_EQ(workspace->controllers().size(), 2);
  EXPECT_EQ(workspace->controllers().last()->model().selectedID(), dragged);

  // A tab the model no longer has ends any card.
  workspace->updateDragPreview(dragged, model, outside);
  EXPECT_EQ(workspace->dragPreview(), nullptr);
}

TEST(TabDragPreviewOrigin, FollowsThePointerInsideTheArea) {
  const QRect area(0, 30, 1920, 1050);
  EXPECT_EQ(TabDragPreview::origin(QPoint(500, 400), area), QPoint(514, 414));
  EXPECT_EQ(TabDragPreview::origin(QPoint(1900, 1070), area), QPoint(1920 - 280, 1080 - 70)) << "kept inside";
  EXPECT_EQ(TabDragPreview::origin(QPoint(-50, 0), area), QPoint(0, 30));
  EXPECT_EQ(TabDragPreview::origin(QPoint(-50, 0), std::nullopt), QPoint(-36, 14)) << "no screen: no clamp";
}

// The window's title, as task bars, window lists and the window switcher
// read it, follows the selected tab: across loads, tab switches, and in a
// private window. Pages are rendered by the real renderer. On a real X
// server (the _x11 entry) the title is read back from the window's
// _NET_WM_NAME property.
class WindowTitleTest : public WorkspaceTest {
protected:
  static constexpr int kLoadLimitMs = 60'000;

  void SetUp() override {
    const QString renderer = QCoreApplication::applicationDirPath() + QStringLiteral("/kivo-document");
    if (!QFileInfo(renderer).isExecutable()) GTEST_SKIP() << "kivo-document is not built beside the tests";
    ASSERT_TRUE(folder.isValid());
  }

  // The address of a local page `name` holding `html`.
  QString page(const QString& name, const QByteArray& html) {
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(html);
    return WebAddress::fromLocalPath(file.fileName()).text();
  }

  // Navigates the window's selected tab to `address` and waits until its load
  // is over.
  static bool load(BrowserWindowController& controller, const QString& address) {
    BrowserModel& model = controller.model();
    model.navigate(address);
    return QTest::qWaitFor([&] { return model.currentDocument().has_value(); }, kLoadLimitMs);
  }

  // The title the window system holds for `window`: its _NET_WM_NAME on X11,
  // else the title of its QWindow. As UTF-8, for readable reports.
  static std::string shownTitle(const QWidget& window) {
    QWindow* handle = window.windowHandle();
    if (!handle) return "(no window)";
#ifdef KIVO_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return netWmName(handle->winId()).toStdString();
#endif
    return handle->title().toStdString();
  }

#ifdef KIVO_HAVE_XCB
  static QString netWmName(WId window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return QStringLiteral("(no X connection)");
    const auto atom = [connection](const QByteArray& name) -> xcb_atom_t {
      const xcb_intern_atom_cookie_t cookie =
          xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData());
      std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
          xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
      return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    // Asked on Qt's own connection, so the answer comes after every title
    // Qt has sent.
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection, 0, static_cast<xcb_window_t>(window), atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 4096);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->type == XCB_ATOM_NONE) return QStringLiteral("(no _NET_WM_NAME)");
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
  }
#endif

  QTemporaryDir folder;
};

// A tab without a title (the renderer names every page, so none of the
// pages above has none) leaves the application's name alone.
TEST(WindowTitleText, ATabWithoutATitleLeavesKivoAlone) {
  const auto title = [](const QString& tab, bool privateWindow) {
    return BrowserWindowController::windowTitle(tab, privateWindow).toStdString();
  };
  EXPECT_EQ(title(QString(), false), "Kivo");
  EXPECT_EQ(title(QStringLiteral(" \n"), false), "Kivo");
  EXPECT_EQ(title(QString(), true), "Kivo · Gizli pencere");
  EXPECT_EQ(title(QStringLiteral(" Sayfa "), true), "Sayfa — Kivo · Gizli pencere");
  // A tab's title can come from another window, unshortened: on one line,
  // and nothing in it turns the application's name around.
  EXPECT_EQ(title(QStringLiteral("Bir\r\n\tiki"), false), "Bir iki — Kivo");
  EXPECT_EQ(title(QStringLiteral("\u202Egnp.exe"), false), "gnp.exe — Kivo");
  EXPECT_EQ(title(QStringLiteral("\u2067\n\u200F"), false), "Kivo");
}

// Some of Debian's own documents (GCC's NEWS.html) break their title over
// two lines. The renderer keeps the line feed; the window's title, which
// window lists show one per row, and the tab show it on one line, cut to 60
// characters of what they show.
TEST_F(WindowTitleTest, APageTitleWithALineFeedIsShownOnOneLine) {
  BrowserWindowController* controller = workspace->newWindow();
  BrowserWindow& window = controller->browserWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.windowHandle(), kFullScreenAnswerWait));
  ASSERT_TRUE(load(*controller, page(QStringLiteral("NEWS.html"),
                                     "<title>\nGCC 12 Release Series &mdash; Changes, New Features, and Fixes\n"
                                     "- GNU Project</title><p>GCC 12.</p>")));
  ASSERT_EQ(controller->model().currentDocument()->title.toStdString(),
            "GCC 12 Release Series — Changes, New Features, and Fixes\n- GNU Project")
      << "the renderer keeps the title's inner white space";
  const std::string tab = "GCC 12 Release Series — Changes, New Features, and Fixes - G";
  EXPECT_EQ(shownTitle(window), tab + " — Kivo");
  QStringList cells;
  for (const TabItemView* cell : window.findChildren<TabItemView*>()) cells.append(cell->title());
  EXPECT_EQ(cells.join(QStringLiteral(" | ")).toStdString(), tab);

  ASSERT_TRUE(load(*controller, page(QStringLiteral("override.html"), "<title>&#x202E;gnp.exe</title><p>.</p>")));
  EXPECT_EQ(shownTitle(window), "gnp.exe — Kivo") << "the override is not shown";
}

TEST_F(WindowTitleTest, FollowsTheSelectedTabAcrossLoadsAndTabSwitches) {
  BrowserWindowController* controller = workspace->newWindow();
  BrowserWindow& window = controller->browserWindow();
  BrowserModel& model = controller->model();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.windowHandle(), kFullScreenAnswerWait));
  EXPECT_EQ(shownTitle(window), "Yeni sekme — Kivo");

  QSignalSpy titles(window.windowHandle(), &QWindow::windowTitleChanged);
  ASSERT_TRUE(load(*controller, page(QStringLiteral("first.html"), "<title>Birinci sayfa</title><p>Bir.</p>")));
  EXPECT_EQ(shownTitle(window), "Birinci sayfa — Kivo");
  QStringList seen;
  for (const QList<QVariant>& change : titles) seen.append(change.first().toString());
  EXPECT_EQ(seen.join(QStringLiteral(" | ")).toStdString(), "Açılıyor… — Kivo | Birinci sayfa — Kivo")
      << "the load's placeholder, then the page's title";

  const QUuid first = model.selectedID();
  model.newTab();
  EXPECT_EQ(shownTitle(window), "Yeni sekme — Kivo");
  ASSERT_TRUE(load(*controller, page(QStringLiteral("untitled.html"), "<p>Başlıksız bir sayfa.</p>")));
  EXPECT_EQ(shownTitle(window), "Yerel belge — Kivo") << "the renderer's name for a local page";
  const QUuid second = model.selectedID();

  model.select(first);
  EXPECT_EQ(shownTitle(window), "Birinci sayfa — Kivo");
  // Qt reads "[*]" in a window title as the place of its unsaved-changes
  // mark; a page's own is shown as it is.
  ASSERT_TRUE(load(*controller, page(QStringLiteral("draft.html"), "<title>Taslak [*]</title><p>Taslak.</p>")));
  EXPECT_EQ(shownTitle(window), "Taslak [*] — Kivo");
  model.select(second);
  EXPECT_EQ(shownTitle(window), "Yerel belge — Kivo");
  model.close(second);
  EXPECT_EQ(shownTitle(window), "Taslak [*] — Kivo") << "the tab left selected";
}

TEST_F(WindowTitleTest, APrivateWindowKeepsSayingItIsPrivate) {
  BrowserWindowController* normal = workspace->newWindow();
  BrowserWindowController* secret = workspace->newWindow(nullptr, std::nullopt, true);
  BrowserWindow& window = secret->browserWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.windowHandle(), kFullScreenAnswerWait));
  EXPECT_EQ(shownTitle(window), "Yeni sekme — Kivo · Gizli pencere");

  ASSERT_TRUE(load(*secret, page(QStringLiteral("secret.html"), "<title>Gizli sayfa</title><p>Gizli.</p>")));
  EXPECT_EQ(shownTitle(window), "Gizli sayfa — Kivo · Gizli pencere");
  secret->model().newTab();
  EXPECT_EQ(shownTitle(window), "Yeni sekme — Kivo · Gizli pencere");
  EXPECT_EQ(shownTitle(normal->browserWindow()), "Yeni sekme — Kivo") << "each window its own";
}

}  // namespace
