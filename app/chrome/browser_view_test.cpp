/*
 * Tests BrowserView against a model from PagesTest. Each test builds a model (private or not),
 * shows a view at a given size, and opens tabs by handing transferred tabs to the model. It then
 * calls settle() so the deferred refresh runs and retired widgets are deleted before the view's
 * parts are checked. A check made before settle() sees the previous evaluation, and several tests
 * rely on exactly that. The focus tests activate the window and wait until it is active, since
 * QApplication::focusWidget, which they check, reports only the active window's focus.
 */
#include "chrome/browser_view.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include "chrome/browser_chrome_view.h"
#include "frame/browser_window_state.h"
#include "document/document_canvas.h"
#include "pages/page_states.h"
#include "document/scene_view.h"
#include "pages/search_view.h"
#include "kit/kit_label.h"
#include "chrome/address_field.h"
#include "kit/focus_ring.h"
#include "kit/kit_test_support.h"
#include "kit/kivo_button.h"
#include "kit/pointer_hover.h"
#include "kit/palette.h"
#include "pages/developer_tools_view.h"
#include "pages/downloads_view.h"
#include "pages/history_view.h"
#include "pages/home_view.h"
#include "pages/pages_test_support.h"
#include "pages/settings_view.h"
#include "profile/download_store.h"
#include "profile/save_panel.h"

namespace {

// A transferred tab that is still loading loads its address again; a file
// keeps it loading, because the test model's background work never runs.
const QString kLoadingAddress = QStringLiteral("file:///tmp/kivo-root-view-loading.html");

// The inspector tree has two nodes: the root with id 1, and an h1 with id 7 (parent 1, depth 1).
// The h1's box 10,20,300,40 is what the highlight test expects back when node 7 is inspected; id
// 99 there names neither node.
PageDocument document(const QString& title, const QStringList& warnings = {}) {
  PageDocument made;
  made.title = title;
  made.width = 600;
  made.height = 2000;
  made.warnings = warnings;
  InspectedNode root;
  root.id = 1;
  root.name = QStringLiteral("#document");
  InspectedNode heading;
  heading.id = 7;
  heading.parent = 1;
  heading.depth = 1;
  heading.name = QStringLiteral("h1");
  heading.bounds = InspectorBounds{10, 20, 300, 40};
  made.nodes = QList<InspectedNode>{root, heading};
  return made;
}

// A 200 text/html response for `address`. The web cases of the banner test pass one, with an https
// address, and expect the web-preview banner; the local cases pass none.
NetworkResponse response(const QString& address) {
  NetworkResponse made;
  made.url = QUrl(address);
  made.status = 200;
  made.mime = QStringLiteral("text/html");
  made.source = QByteArray("<h1>x</h1>");
  return made;
}

// A window stand-in that only offers its dialog parent.
class FakeWindow : public WindowServices {
public:
  // Closing does nothing. Only the dialog parent is used, and the download test checks that the
  // save panel receives it.
  void performClose() override {}
  QWidget* dialogParent() override { return &parent; }
  QWidget parent;
};

// A save panel that records what it was asked and never answers.
class RecordingPanel : public SavePanel {
public:
  // The completion is dropped, so no save ever finishes; the test looks only at the request and
  // the window it came with.
  void begin(const Request& request, QWidget* window, Completion) override {
    requests.append(request);
    windows.append(window);
  }
  QList<Request> requests;
  QList<QWidget*> windows;
};

// The model and preferences live in the fixture, so they outlive the view each test makes inside
// its body.
class BrowserViewTest : public testing::Test {
protected:
  // The banner colour test changes these preferences' appearance, and the view's theme follows
  // without a new view.
  void SetUp() override { preferences = PagesTest::preferences(QStringLiteral("chrome-browser-view-test")); }

  // Replaces any earlier model. The private-banner test calls it once per loop pass, after the
  // previous pass's view has been destroyed at the end of its scope.
  void makeModel(bool isPrivate = false) { model = PagesTest::model(preferences, isPrivate); }

  // The view is shown at once, so its show event has run before the test continues. The 1000
  // default is the width the developer-tools test later expects the model to hold.
  std::unique_ptr<BrowserView> makeView(int width = 1000, int height = 760) {
    auto view = std::make_unique<BrowserView>(*model, state);
    view->resize(width, height);
    view->show();
    return view;
  }

  // Opens a new selected tab at `address` that shows `content`.
  // Without an address, a document or loading tab gets a local file (whose
  // relayout never finishes here), any other tab "kivo://home".
  QUuid open(const PageContent& content, const QString& address = {},
             std::optional<NetworkResponse> networkResponse = std::nullopt) {
    // The earlier branch wins: a loading tab gets the loading address even if a document address
    // would also apply, and a home, history or other tab falls through to the home address.
    QString shown = address;
    if (shown.isEmpty() && content.is(PageContent::Kind::Loading)) shown = kLoadingAddress;
    if (shown.isEmpty() && content.is(PageContent::Kind::Document)) shown = QStringLiteral("file:///tmp/kivo-root.html");
    if (shown.isEmpty()) shown = QStringLiteral("kivo://home");
    // A one-entry history with index 0; the content is set directly, so no navigation runs to
    // produce it.
    BrowserTab tab({shown}, 0);
    tab.content = content;
    tab.networkResponse = std::move(networkResponse);
    // Putting the tab at tabs().size() appends it after all existing tabs.
    model->receiveTransferredTab(tab, model->tabs().size());
    // The id is read from the local copy; the tests later select tabs by it, so the model keeps
    // the id it was given.
    return tab.id();
  }

  // Lets the view show the model's newest state and deletes retired widgets.
  static void settle() {
    // This runs the refresh that the view scheduled for the next turn of the loop.
    QApplication::processEvents();
    // Widgets retired with deleteLater are not deleted by processEvents at this level, so the
    // deferred deletes are sent explicitly. Tests then check that QPointers to old pages read
    // null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A changed text asks its layout again, which asks the layout above it
    // on the next pass: a few passes let nested pages settle.
    for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
  }

  // The widgets of the root column, top to bottom, without hidden ones.
  static QList<QWidget*> column(const BrowserView& view) {
    QList<QWidget*> result;
    // The column is the page area's parent; this assumes the page area sits directly in the
    // column's layout. The notice, which floats, is not in this list.
    QLayout* layout = view.pageArea()->parentWidget()->layout();
    for (int i = 0; i < layout->count(); ++i) {
      QWidget* widget = layout->itemAt(i)->widget();
      // Hidden widgets are skipped, so a retired but not yet deleted widget does not count.
      if (widget && !widget->isHidden()) result.append(widget);
    }
    return result;
  }

  std::shared_ptr<BrowserPreferences> preferences;
  std::unique_ptr<BrowserModel> model;
  // One window state per test; the full-screen test and the width test toggle it, and the view
  // follows.
  BrowserWindowState state;
};

// A predicate rather than a type, because a document's page is a column that holds a SceneView
// rather than being one.
struct KindCase {
  const char* name;
  PageContent content;
  std::function<bool(QWidget*)> isExpectedPage;
};

TEST_F(BrowserViewTest, ShowsThePageOfTheSelectedTabsContent) {
  // Each pair of neighbouring kinds differs, and the first differs from the home page the view
  // starts with. So every case replaces the page, and the count of direct children proves the old
  // page was deleted.
  const std::vector<KindCase> cases{
      {"download", PageContent::download(QUrl("https://example.com/a.zip"), "a.zip"),
       [](QWidget* page) { return qobject_cast<DownloadOfferPage*>(page) != nullptr; }},
      {"document", PageContent::document(document("Belge")),
       [](QWidget* page) { return page->findChild<SceneView*>() != nullptr; }},
      {"search", PageContent::search("motor"), [](QWidget* page) { return qobject_cast<SearchView*>(page); }},
      {"message", PageContent::message("Başlık", "Ayrıntı"),
       [](QWidget* page) { return qobject_cast<MessagePage*>(page) != nullptr; }},
      {"home", PageContent::home(), [](QWidget* page) { return qobject_cast<HomeView*>(page) != nullptr; }},
      {"settings", PageContent::settings(),
       [](QWidget* page) { return qobject_cast<SettingsView*>(page) != nullptr; }},
      {"history", PageContent::history(), [](QWidget* page) { return qobject_cast<HistoryView*>(page) != nullptr; }},
      {"downloads", PageContent::downloads(),
       [](QWidget* page) { return qobject_cast<DownloadsView*>(page) != nullptr; }},
      {"loading", PageContent::loading(), [](QWidget* page) { return qobject_cast<LoadingPage*>(page) != nullptr; }},
  };
  makeModel();
  auto view = makeView();
  for (const KindCase& c : cases) {
    open(c.content);
    settle();
    ASSERT_NE(view->page(), nullptr) << c.name;
    EXPECT_TRUE(c.isExpectedPage(view->page())) << c.name;
    EXPECT_EQ(view->pageKind(), c.content.kind()) << c.name;
    EXPECT_TRUE(view->page()->isVisible()) << c.name;
    // Exactly one page lives in the page area once the old ones are gone.
    EXPECT_EQ(view->pageArea()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1) << c.name;
    // The document column is tracked only while it is on show; every other kind leaves sceneView()
    // null.
    EXPECT_EQ(view->sceneView() != nullptr, c.content.is(PageContent::Kind::Document)) << c.name;
  }
}

// A search's page comes in under a pointer that rests where empty space
// will be below its one result: the result takes neither the hover fill nor
// the hand pointer there, although the page first stands below the page it
// replaces, with its result under the pointer; the pointer's next move onto
// the result gives it both, and the move off takes them away.
TEST_F(BrowserViewTest, ANewPagesHoverFollowsTheRestingPointer) {
  // Installed before the view is made, so the pages it builds use pointer hover.
  PointerHover::install();
  makeModel();
  auto view = makeView();
  view->activateWindow();
  ASSERT_TRUE(KitTest::waitUntilActive(view.get()));
  settle();
  QWindow* window = view->windowHandle();
  // A point in view coordinates that the assertion below shows lies outside the single result row.
  const QPoint below(300, 600);
  // Qt finds what a page shows under a resting pointer from the window
  // system's pointer, so the pointer is put there, and the window told.
  QCursor::setPos(view->mapToGlobal(below));
  // Qt's cursor position alone does not tell the window; the synthetic move does.
  QTest::mouseMove(window, below);
  settle();

  // Typing a word rather than an address gives a search page, here with one result.
  model->navigate(QStringLiteral("günlüğü"));
  settle();
  auto* search = qobject_cast<SearchView*>(view->page());
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(search->rows().size(), 1);
  SearchResultRow* row = search->rows().first();
  // The row's rectangle mapped into the view's coordinates, so it can be compared with `below`.
  const QRect place(row->mapTo(view.get(), QPoint(0, 0)), row->size());
  ASSERT_FALSE(place.contains(below)) << "the pointer rests below the result";
  EXPECT_FALSE(row->hoverInside());
  EXPECT_FALSE(row->underMouse());
  // The window's cursor shows whether any widget under the pointer set the hand.
  EXPECT_NE(window->cursor().shape(), Qt::PointingHandCursor);

  // Sent without settle: the hover change and the cursor follow the move event at once.
  QTest::mouseMove(window, place.center());
  EXPECT_TRUE(row->hoverInside());
  EXPECT_EQ(window->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(window, below);
  EXPECT_FALSE(row->hoverInside());
  EXPECT_NE(window->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(BrowserViewTest, ThePageFollowsTheModelOncePerTurnOfTheLoop) {
  makeModel();
  auto view = makeView();
  // Before any settle the view already shows Home, so the constructor evaluates the model's
  // starting tab at once rather than waiting for the next turn.
  ASSERT_EQ(view->pageKind(), PageContent::Kind::Home);
  // Two tabs are opened in the same turn; only the last selection should be built.
  open(PageContent::history());
  open(PageContent::loading());
  // Nothing is built for the intermediate state.
  EXPECT_EQ(view->pageKind(), PageContent::Kind::Home);
  settle();
  // One settle builds the loading page directly, with no history page in between.
  EXPECT_EQ(view->pageKind(), PageContent::Kind::Loading);
}

TEST_F(BrowserViewTest, PrivateBannerOnlyInPrivateWindowsOnEveryPageUnderTheChrome) {
  // A fresh model and view for each mode; the page kinds are checked in both.
  for (const bool isPrivate : {false, true}) {
    makeModel(isPrivate);
    auto view = makeView();
    for (const PageContent& content : {PageContent::home(), PageContent::history(),
                                       PageContent::document(document("Belge"))}) {
      open(content);
      settle();
      const QList<QWidget*> shown = column(*view);
      // At least the chrome and one more widget: the banner when private, otherwise the page area.
      ASSERT_GE(shown.size(), 2);
      EXPECT_EQ(shown.at(0), view->chrome());
      if (isPrivate) {
        ASSERT_NE(view->privateBanner(), nullptr);
        EXPECT_EQ(shown.at(1), view->privateBanner());
        EXPECT_EQ(view->privateBanner()->text(), BrowserView::privateBannerText());
        // The symbol is a name string passed on to the banner's painting.
        EXPECT_EQ(view->privateBanner()->symbol(), "eye.slash.fill");
      } else {
        EXPECT_EQ(view->privateBanner(), nullptr);
        EXPECT_EQ(shown.at(1), view->pageArea());
      }
    }
  }
}

TEST_F(BrowserViewTest, FullScreenRemovesTheChromeAndLeavingPutsItBack) {
  // A private model, so that a banner remains at the top of the column once the chrome is gone.
  makeModel(true);
  auto view = makeView();
  // A QPointer shows whether the chrome was deleted, not just hidden.
  QPointer<BrowserChromeView> chrome = view->chrome();
  ASSERT_TRUE(chrome);
  state.setFullScreen(true);
  settle();
  EXPECT_FALSE(chrome);
  EXPECT_EQ(view->chrome(), nullptr);
  EXPECT_EQ(column(*view).first(), view->privateBanner());
  state.setFullScreen(false);
  settle();
  ASSERT_NE(view->chrome(), nullptr);
  EXPECT_EQ(column(*view).first(), view->chrome());
  // The chrome is rebuilt at its fixed height, not at a size left over from the layout.
  EXPECT_EQ(view->chrome()->height(), BrowserChromeView::kHeight);
}

TEST_F(BrowserViewTest, DeveloperToolsSit285HighBelowThePageWithoutNarrowingIt) {
  makeModel();
  auto view = makeView();
  open(PageContent::document(document("Belge")));
  settle();
  // The page area's height before the tools open, for comparing afterwards.
  const int pageHeight = view->pageArea()->height();
  model->setDevToolsVisible(true);
  settle();
  ASSERT_NE(view->developerTools(), nullptr);
  EXPECT_EQ(column(*view).last(), view->developerTools());
  EXPECT_EQ(view->developerTools()->height(), BrowserView::kDeveloperToolsHeight);
  // The tools take their whole height from the page area; with this 760-high view the area shrinks
  // by exactly 285.
  EXPECT_EQ(view->pageArea()->height(), pageHeight - BrowserView::kDeveloperToolsHeight);
  // The tools sit below the page, so the page area's width, and the width reported, stays at the
  // view's 1000.
  EXPECT_EQ(model->viewportWidth(), 1000);
  QPointer<DeveloperToolsView> tools = view->developerTools();
  model->setDevToolsVisible(false);
  settle();
  // Closing deletes the tools rather than hiding them.
  EXPECT_FALSE(tools);
  EXPECT_EQ(view->pageArea()->height(), pageHeight);
}

TEST_F(BrowserViewTest, DocumentBannersFollowTheResponseAndTheWarnings) {
  struct Case {
    const char* name;
    bool web;
    QStringList warnings;
  };
  const std::vector<Case> cases{
      {"local", false, {}}, {"web", true, {}}, {"warned", false, {"grid"}}, {"both", true, {"grid", "float"}}};
  makeModel();
  auto view = makeView();
  for (const Case& c : cases) {
    const QString address = c.web ? QStringLiteral("https://example.com/") : QStringLiteral("file:///tmp/a.html");
    open(PageContent::document(document("Belge", c.warnings)), address,
         c.web ? std::optional(response(address)) : std::nullopt);
    settle();
    ASSERT_NE(view->sceneView(), nullptr) << c.name;
    EXPECT_EQ(view->webPreviewBanner()->isVisible(), c.web) << c.name;
    EXPECT_EQ(view->warningsBanner()->isVisible(), !c.warnings.isEmpty()) << c.name;
    // The web-preview banner comes first, the document view takes the rest.
    if (c.web && !c.warnings.isEmpty()) {
      EXPECT_LT(view->webPreviewBanner()->y(), view->warningsBanner()->y()) << c.name;
    }
    // geometry().bottom() is y + height - 1, so this holds when the scene view reaches the page's
    // bottom edge below the banners.
    EXPECT_EQ(view->sceneView()->geometry().bottom(), view->page()->height() - 1) << c.name;
  }
  EXPECT_EQ(view->webPreviewBanner()->text(), BrowserView::webPreviewText());
  EXPECT_EQ(view->warningsBanner()->text(), BrowserView::warningsText());
}

// The developer tools close while the keyboard is in them, by a key on
// their close button or by a key and the command: the keyboard goes back to
// the control it came from, which shows it, or to the address field, whose
// outline shows it, when that control shows nothing of it (the page itself,
// a document with no link ringed) or went while the tools had it.
TEST_F(BrowserViewTest, ClosingTheDeveloperToolsLandsTheKeyboardWhereItShows) {
  // A document with one text command carrying an href, so that Tab on its canvas can ring a link.
  PageDocument linked = document("Bağlantılı");
  PaintCommand link;
  link.kind = QStringLiteral("text");
  link.x = 10;
  link.y = 10;
  link.width = 120;
  link.height = 20;
  link.text = QStringLiteral("Öteki sayfa");
  link.href = QStringLiteral("other.html");
  linked.commands.append(link);
  // The page on show read as a settings page; null for any other kind.
  const auto settings = [](BrowserView& view) { return qobject_cast<SettingsView*>(view.page()); };
  struct Case {
    const char* name;
    PageContent content;
    // Puts the keyboard on the page; returns the control that should have
    // it back, or null for the address field.
    std::function<QWidget*(BrowserView&)> before;
    // What happens while the tools have the keyboard.
    std::function<void(BrowserView&)> meanwhile;
  };
  const std::vector<Case> cases{
      {"a page's control", PageContent::settings(),
       [&](BrowserView& view) -> QWidget* {
         QWidget* footer = settings(view)->developerToolsButton();
         // Tab focus, so the button shows its ring and is a place the keyboard can go back to.
         footer->setFocus(Qt::TabFocusReason);
         return footer;
       },
       {}},
      {"the page itself", PageContent::settings(),
       [&](BrowserView& view) -> QWidget* {
         // By mouse, on the scroll area: the page itself holds the keyboard and shows nothing of
         // it.
         settings(view)->findChild<QScrollArea*>()->setFocus(Qt::MouseFocusReason);
         return nullptr;
       },
       {}},
      {"a document with no link ringed", PageContent::document(document("Belge")),
       [](BrowserView& view) -> QWidget* {
         // The canvas has the keyboard but no link is ringed, so the address field is expected
         // instead.
         view.sceneView()->canvas()->setFocus(Qt::MouseFocusReason);
         return nullptr;
       },
       {}},
      {"a document's ringed link", PageContent::document(linked),
       [](BrowserView& view) -> QWidget* {
         DocumentCanvas* canvas = view.sceneView()->canvas();
         canvas->setFocus(Qt::MouseFocusReason);
         // Tab on the canvas rings its one link; the canvas then shows the keyboard and is
         // expected back.
         QTest::keyClick(canvas, Qt::Key_Tab);
         return canvas;
       },
       {}},
      {"a control that went meanwhile", PageContent::settings(),
       [&](BrowserView& view) -> QWidget* {
         settings(view)->developerToolsButton()->setFocus(Qt::TabFocusReason);
         return nullptr;
       },
       [this](BrowserView&) { model->navigate(QStringLiteral("kivo://history")); }},
  };
  makeModel();
  auto view = makeView();
  // Focus is only observable in the active window, so the test waits for activation before any
  // case.
  view->activateWindow();
  ASSERT_TRUE(KitTest::waitUntilActive(view.get()));
  for (const Case& c : cases) {
    // Each case runs twice, once per way of closing, each time opening a fresh tab of that case's
    // content.
    for (const bool byCloseButton : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (byCloseButton ? ", the close button" : ", the command"));
      open(c.content);
      settle();
      // Held in a QPointer, so a control deleted while the tools were open reads null.
      const QPointer<QWidget> expected = c.before(*view);
      ASSERT_TRUE(QApplication::focusWidget() && view->page()->isAncestorOf(QApplication::focusWidget()))
          << "the keyboard is on the page";
      model->setDevToolsVisible(true);
      settle();
      ASSERT_NE(view->developerTools(), nullptr);
      KivoButton* close = view->developerTools()->closeButton();
      // The keyboard is moved into the tools, onto their close button, which is where it must be
      // when they close.
      close->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(close->hasFocus());
      if (c.meanwhile) {
        c.meanwhile(*view);
        settle();
      }
      if (byCloseButton) {
        // Space presses the focused button, closing the tools from inside them.
        QTest::keyClick(close, Qt::Key_Space);
      } else {
        // The shortcut is typed on the close button and the command is then run on the model
        // directly, so the tools close while the keyboard is still on that button.
        QTest::keyClick(close, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
        model->toggleDeveloperTools();
      }
      settle();
      ASSERT_EQ(view->developerTools(), nullptr);
      QWidget* focus = QApplication::focusWidget();
      // A null expected control means the address field, in the line edit inside it.
      if (expected) {
        EXPECT_EQ(focus, expected.data());
        if (auto* button = qobject_cast<KivoButton*>(focus)) {
          // A button given the keyboard back must show it; the ring is the button's focus ring.
          EXPECT_TRUE(button->focusRing()->isVisible());
        }
        if (auto* canvas = qobject_cast<DocumentCanvas*>(focus)) {
          // A non-negative focused link means the canvas still rings the link it had.
          EXPECT_GE(canvas->focusedLink(), 0);
        }
      } else {
        ASSERT_NE(view->chrome(), nullptr);
        EXPECT_EQ(focus, view->chrome()->addressField()->lineEdit());
      }
    }
  }
}

// Keys that the window system delivers in one batch with the command that
// closes the tools reach the focus widget before the view's next turn: they
// go to the control that gets the keyboard back, not to the tools.
TEST_F(BrowserViewTest, KeysTypedAsTheDeveloperToolsCloseReachTheControlThatGetsTheKeyboardBack) {
  makeModel();
  auto view = makeView();
  view->activateWindow();
  ASSERT_TRUE(KitTest::waitUntilActive(view.get()));
  ASSERT_NE(view->chrome(), nullptr);
  QLineEdit* field = view->chrome()->addressField()->lineEdit();
  // Shortcut focus, as when the address field is reached by a keyboard command.
  field->setFocus(Qt::ShortcutFocusReason);
  ASSERT_TRUE(field->hasFocus());
  model->setDevToolsVisible(true);
  settle();
  ASSERT_NE(view->developerTools(), nullptr);
  // Opening the tools in a shown window moved the keyboard into them.
  ASSERT_TRUE(view->developerTools()->isAncestorOf(QApplication::focusWidget()));
  // Cleared, so the text checked afterwards holds only the typed letters.
  field->clear();
  // No settle follows: the keys below arrive before the view's next turn.
  model->toggleDeveloperTools();
  for (const Qt::Key key : {Qt::Key_X, Qt::Key_Y, Qt::Key_Z}) {
    QTest::keyClick(view->windowHandle(), key, Qt::NoModifier);
  }
  // The letters are already in the field before settle, so the keyboard went back as the model
  // toggled, not at the deferred refresh.
  EXPECT_EQ(field->text(), QStringLiteral("xyz"));
  settle();
  EXPECT_EQ(view->developerTools(), nullptr);
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->text(), QStringLiteral("xyz"));
}

TEST_F(BrowserViewTest, HighlightIsPassedOnlyWhileTheDeveloperToolsAreOpen) {
  makeModel();
  // An address with a fragment, which the scene inputs pass on both whole and split off.
  open(PageContent::document(document("Belge")), QStringLiteral("file:///tmp/a.html#giris"));
  // Node 7 is inspected while the tools are closed; the highlight must still be withheld.
  model->inspect(7);
  SceneInputs closed = BrowserView::sceneInputs(*model, model->current());
  EXPECT_FALSE(closed.highlightedBounds);
  EXPECT_FALSE(closed.highlightedNodeID);
  EXPECT_EQ(closed.address, "file:///tmp/a.html#giris");
  EXPECT_EQ(closed.fragment, "giris");
  EXPECT_EQ(closed.pagePosition, model->current().pagePosition());
  EXPECT_EQ(closed.document.title, "Belge");

  model->setDevToolsVisible(true);
  // The same model with the tools open; sceneInputs reads the model on each call, so no view is
  // needed.
  SceneInputs open = BrowserView::sceneInputs(*model, model->current());
  ASSERT_TRUE(open.highlightedBounds);
  EXPECT_EQ(open.highlightedBounds->rect(), QRectF(10, 20, 300, 40));
  EXPECT_EQ(open.highlightedNodeID, 7);

  // A node id that names no node gives no highlight.
  model->inspect(99);
  SceneInputs missing = BrowserView::sceneInputs(*model, model->current());
  EXPECT_FALSE(missing.highlightedBounds);
  EXPECT_FALSE(missing.highlightedNodeID);
}

TEST_F(BrowserViewTest, LinksFromTheDocumentAreFollowedByTheModel) {
  makeModel();
  open(PageContent::document(document("Belge")), QStringLiteral("file:///tmp/a.html"));
  const QUuid tab = model->selectedID();
  // The link callback is called directly with a history address, as a click on the document would.
  BrowserView::sceneInputs(*model, model->current()).onLink(QStringLiteral("kivo://history"));
  // Following a link navigates the selected tab in place rather than opening a new one.
  EXPECT_EQ(model->selectedID(), tab);
  EXPECT_EQ(model->current().address(), "kivo://history");
  EXPECT_TRUE(model->current().content.is(PageContent::Kind::History));
}

TEST_F(BrowserViewTest, TwoHistoryTabsShareOnePageAndItsSearchText) {
  makeModel();
  auto view = makeView();
  const QUuid first = open(PageContent::history());
  settle();
  QPointer<HistoryView> history = qobject_cast<HistoryView*>(view->page());
  ASSERT_TRUE(history);
  // Typed into the page's own field, so the text lives only in this widget.
  QTest::keyClicks(history->searchField(), QStringLiteral("cay"));
  open(PageContent::history());
  settle();
  // The second history tab gets the same widget, so the typed query carries over.
  EXPECT_EQ(view->page(), history.data());
  EXPECT_EQ(history->query(), "cay");
  // Going back to the first history tab keeps the widget, and its field still holds the text.
  model->select(first);
  settle();
  EXPECT_EQ(view->page(), history.data());
  EXPECT_EQ(history->searchField()->text(), "cay");
  // Another kind in between builds a fresh history page afterwards.
  open(PageContent::home());
  settle();
  // Showing the home page retired the history page, so its typed text is lost.
  EXPECT_FALSE(history);
  model->select(first);
  settle();
  ASSERT_NE(qobject_cast<HistoryView*>(view->page()), nullptr);
  EXPECT_EQ(qobject_cast<HistoryView*>(view->page())->query(), "");
}

// Each document tab has its own address and title, so a reused view must show whichever tab is
// selected.
TEST_F(BrowserViewTest, TwoDocumentTabsShareOneDocumentViewFedWithEachTabsInputs) {
  makeModel();
  auto view = makeView();
  const QUuid first = open(PageContent::document(document("Bir")), QStringLiteral("file:///tmp/bir.html"));
  settle();
  QPointer<SceneView> scene = view->sceneView();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->canvas()->address(), "file:///tmp/bir.html");
  open(PageContent::document(document("İki")), QStringLiteral("file:///tmp/iki.html"));
  settle();
  // The same SceneView, now fed with the second tab's address and document.
  EXPECT_EQ(view->sceneView(), scene.data());
  EXPECT_EQ(scene->canvas()->address(), "file:///tmp/iki.html");
  ASSERT_TRUE(scene->canvas()->document());
  EXPECT_EQ(scene->canvas()->document()->title, "İki");
  model->select(first);
  settle();
  EXPECT_EQ(view->sceneView(), scene.data());
  // Selecting the first tab again swaps its document back into the same view.
  EXPECT_EQ(scene->canvas()->document()->title, "Bir");
}

TEST_F(BrowserViewTest, SearchPageIsBuiltAnewForEveryNavigation) {
  makeModel();
  auto view = makeView();
  const QUuid first = open(PageContent::search("kivo"));
  settle();
  QPointer<QWidget> firstPage = view->page();
  // The same query in a new tab still builds a new page.
  open(PageContent::search("kivo"));
  settle();
  QPointer<QWidget> secondPage = view->page();
  EXPECT_FALSE(firstPage);
  ASSERT_NE(qobject_cast<SearchView*>(secondPage.data()), nullptr);
  // Going back to the first tab builds its page anew, so the second tab's page is retired as well.
  model->select(first);
  settle();
  EXPECT_FALSE(secondPage);
  ASSERT_NE(qobject_cast<SearchView*>(view->page()), nullptr);
  // The same query typed again is a new navigation of the tab.
  QPointer<QWidget> before = view->page();
  // The same query typed again counts as a new navigation of the tab, and the old page goes.
  model->navigate(QStringLiteral("kivo://search?q=kivo"));
  settle();
  EXPECT_FALSE(before);
  auto* again = qobject_cast<SearchView*>(view->page());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->query(), "kivo");
  // The scroll position starts at 0, as on a page built fresh.
  EXPECT_EQ(again->scrollArea()->verticalScrollBar()->value(), 0);
}

TEST_F(BrowserViewTest, ClickingASearchResultReplacesThePageSafely) {
  makeModel();
  auto view = makeView();
  open(PageContent::search(""));
  settle();
  auto* search = qobject_cast<SearchView*>(view->page());
  ASSERT_NE(search, nullptr);
  QPointer<QWidget> page = search;
  // The second result row, whose target the expectation below names.
  SearchResultRow* row = search->rows().at(1);
  // The click navigates from inside the row's own handler; the page must survive until the handler
  // returns.
  QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
  // The model changes at once; the view changes only at the next turn.
  EXPECT_EQ(model->current().address(), "kivo://engine");
  settle();
  // After settle the old search page has been deleted.
  EXPECT_FALSE(page);
  EXPECT_NE(view->pageKind(), PageContent::Kind::Search);
}

TEST_F(BrowserViewTest, DocumentWidthIsReportedOnShowAndOnResizeOnly) {
  makeModel();
  auto view = makeView(1100);
  // The starting width differs from the view's, so a later report of a view width is a real
  // change.
  ASSERT_NE(model->viewportWidth(), 1100);
  // A page other than a document reports nothing, also when resized.
  view->resize(1050, 760);
  settle();
  // While the home page is on show, resizing reports nothing.
  EXPECT_EQ(model->viewportWidth(), BrowserModel::kDefaultViewportWidth);

  const QUuid documentTab = open(PageContent::document(document("Belge")), QStringLiteral("file:///tmp/a.html"));
  settle();
  // The document coming into view reports the page area's width, here the view's 1050.
  EXPECT_EQ(model->viewportWidth(), 1050);
  view->resize(1234, 700);
  settle();
  EXPECT_EQ(model->viewportWidth(), 1234);
  // Height alone reports nothing new; full screen does not change the width.
  view->resize(1234, 900);
  state.setFullScreen(true);
  settle();
  EXPECT_EQ(model->viewportWidth(), 1234);

  // With a history page on show, later resizes are not reported.
  open(PageContent::history());
  settle();
  view->resize(1300, 900);
  settle();
  EXPECT_EQ(model->viewportWidth(), 1234);
  // Coming back into view reports the width again.
  model->select(documentTab);
  settle();
  // The document coming back into view reports the width that changed while it was away.
  EXPECT_EQ(model->viewportWidth(), 1300);
}

TEST_F(BrowserViewTest, DocumentWidthWaitsUntilTheViewIsShown) {
  makeModel();
  open(PageContent::document(document("Belge")), QStringLiteral("file:///tmp/a.html"));
  // A view on the stack that is not yet shown; the document tab is already selected.
  BrowserView view(*model, state);
  view.resize(1111, 700);
  settle();
  // Before show, nothing is reported, even after the loop has run.
  EXPECT_EQ(model->viewportWidth(), BrowserModel::kDefaultViewportWidth);
  view.show();
  // No settle: the report is made in the show event itself.
  EXPECT_EQ(model->viewportWidth(), 1111);
}

TEST_F(BrowserViewTest, NoticeFloatsAtTheBottomCentreAndLetsClicksThrough) {
  makeModel();
  auto view = makeView(1000, 760);
  EXPECT_TRUE(view->notice()->isHidden());
  // The tools are opened first, so the notice floats over them.
  model->setDevToolsVisible(true);
  model->notify(QStringLiteral("Belge ve ağ önbelleği temizlendi."));
  settle();
  NoticeBubble* notice = view->notice();
  ASSERT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(), "Belge ve ağ önbelleği temizlendi.");
  EXPECT_TRUE(notice->testAttribute(Qt::WA_TransparentForMouseEvents));
  // With the view 760 high and a lift of 18, the bubble's bottom edge is at 742.
  EXPECT_EQ(notice->geometry().bottom() + 1, view->height() - BrowserView::kNoticeLift);
  // Centred to within one pixel, allowing for odd widths.
  EXPECT_LE(std::abs(notice->geometry().center().x() - view->width() / 2), 1);
  // It floats over the developer tools, and the pointer reaches them.
  const QPoint centre = notice->geometry().center();
  EXPECT_TRUE(view->developerTools()->geometry().contains(centre));
  // QWidget::childAt skips widgets that are transparent for mouse events, so it finds what lies
  // below the notice.
  QWidget* under = view->childAt(centre);
  ASSERT_NE(under, nullptr);
  EXPECT_NE(under, notice);
  EXPECT_TRUE(under == view->developerTools() || view->developerTools()->isAncestorOf(under));
  // It keeps its place when the window is resized, and goes with the text.
  view->resize(1200, 800);
  // With the view now 800 high, the bubble's bottom edge is at 782 and its centre at 600.
  EXPECT_EQ(notice->geometry().bottom() + 1, 800 - BrowserView::kNoticeLift);
  EXPECT_LE(std::abs(notice->geometry().center().x() - 600), 1);
  model->setDevToolsVisible(false);
  settle();
  // The notice stays when the tools close below it.
  EXPECT_TRUE(notice->isVisible());
}

TEST_F(BrowserViewTest, MessagePageShowsItsTextsAndGoesHome) {
  makeModel();
  auto view = makeView();
  open(PageContent::message("Yükleme durduruldu.", "Yenile düğmesiyle tekrar deneyebilirsin."),
       QStringLiteral("https://example.com/"));
  settle();
  auto* message = qobject_cast<MessagePage*>(view->page());
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->titleLabel()->plainText(), "Yükleme durduruldu.");
  EXPECT_EQ(message->detailLabel()->plainText(), "Yenile düğmesiyle tekrar deneyebilirsin.");
  // The block is at most kMaximumWidth plus 80 wide.
  EXPECT_LE(message->block()->width(), MessagePage::kMaximumWidth + 2 * 40);
  // Another message tab reuses the page with its own texts.
  open(PageContent::message("Bu adres türü desteklenmiyor.", "Kısa."));
  settle();
  EXPECT_EQ(view->page(), message);
  EXPECT_EQ(message->titleLabel()->plainText(), "Bu adres türü desteklenmiyor.");
  QPointer<MessagePage> page = message;
  // The home button navigates at once; its page is deleted only after settle.
  QTest::mouseClick(message->homeButton(), Qt::LeftButton);
  EXPECT_EQ(model->current().address(), "kivo://home");
  settle();
  EXPECT_FALSE(page);
  EXPECT_EQ(view->pageKind(), PageContent::Kind::Home);
}

TEST_F(BrowserViewTest, LongMessageDetailWrapsAt500PointsAndShortOneKeepsTheBlockNarrow) {
  makeModel();
  auto view = makeView(1400, 900);
  // A detail long enough to need several lines at the maximum width.
  open(PageContent::message("Sayfa açılamadı.", QString("uzun ayrıntı ").repeated(60)));
  settle();
  auto* message = qobject_cast<MessagePage*>(view->page());
  ASSERT_NE(message, nullptr);
  // The long detail takes exactly the maximum width, and its height follows heightForWidth at that
  // width.
  EXPECT_EQ(message->detailLabel()->width(), MessagePage::kMaximumWidth);
  EXPECT_GT(message->detailLabel()->height(), 3 * message->detailLabel()->fontMetrics().height());
  EXPECT_EQ(message->detailLabel()->height(), message->detailLabel()->heightForWidth(MessagePage::kMaximumWidth));
  // The same page reused with a short detail, so the block narrows to fit it.
  open(PageContent::message("Yükleme durduruldu.", "Kısa."));
  settle();
  // Without the 80 added around it, the block is under 300 wide.
  EXPECT_LT(message->block()->width() - 2 * 40, 300);
  // A short title is not broken although it would fit into the block.
  EXPECT_EQ(message->titleLabel()->height(), message->titleLabel()->heightForWidth(10000));
  // The block is centred; its texts start at its leading edge.
  const QRect block = message->block()->geometry();
  EXPECT_LE(std::abs(block.center().x() - message->width() / 2), 1);
  EXPECT_LE(std::abs(block.center().y() - message->height() / 2), 1);
  // Title, detail and home button share one leading edge.
  EXPECT_EQ(message->titleLabel()->x(), message->detailLabel()->x());
  EXPECT_EQ(message->titleLabel()->x(), message->homeButton()->x());
}

TEST_F(BrowserViewTest, DownloadOfferSavesThroughTheProfileAndShowsDownloads) {
  makeModel();
  auto panel = std::make_shared<RecordingPanel>();
  // The recording panel replaces the profile's save panel, so the click below reaches it.
  model->profile()->downloads().setSavePanel(panel);
  FakeWindow window;
  // The model asks this window for the parent of its dialogs.
  model->setBrowserWindow(&window);
  auto view = makeView();
  open(PageContent::download(QUrl("https://example.com/files/rapor.pdf"), "rapor (son).pdf"),
       QStringLiteral("https://example.com/files/rapor.pdf"));
  settle();
  auto* offer = qobject_cast<DownloadOfferPage*>(view->page());
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->nameLabel()->plainText(), "rapor (son).pdf");
  // The download button starts a save, which asks the panel once.
  QTest::mouseClick(offer->downloadButton(), Qt::LeftButton);
  ASSERT_EQ(panel->requests.size(), 1);
  EXPECT_EQ(panel->requests.first().title, "Dosyayı indir");
  // The panel is given the window's dialog parent.
  EXPECT_EQ(panel->windows.first(), &window.parent);

  const QUuid tab = model->selectedID();
  // Showing downloads navigates the same tab, as the unchanged selected id shows.
  QTest::mouseClick(offer->showDownloadsButton(), Qt::LeftButton);
  EXPECT_EQ(model->selectedID(), tab);
  EXPECT_EQ(model->current().address(), "kivo://downloads");
  settle();
  EXPECT_EQ(view->pageKind(), PageContent::Kind::Downloads);
  // The window is a local that dies at the end of the test while the fixture's model lives on, so
  // it is unset first.
  model->setBrowserWindow(nullptr);
}

TEST_F(BrowserViewTest, BannerColoursFollowTheScheme) {
  makeModel(true);
  auto view = makeView();
  // No settle between the two reads: fillColor reads the theme's scheme at the moment it is
  // called.
  preferences->setAppearance(BrowserAppearance::Light);
  const QColor light = view->privateBanner()->fillColor();
  preferences->setAppearance(BrowserAppearance::Dark);
  const QColor dark = view->privateBanner()->fillColor();
  // Both fills are the system purple for the scheme at 0.12 opacity.
  EXPECT_EQ(light, Palette::withOpacity(BrowserView::systemPurple(ColorScheme::Light), 0.12));
  EXPECT_EQ(dark, Palette::withOpacity(BrowserView::systemPurple(ColorScheme::Dark), 0.12));
  EXPECT_NE(light, dark);
}

}  // namespace
