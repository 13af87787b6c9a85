// Every built-in page, every pane of the developer tools and the dialog
// card, switched to the other scheme while it shows: each text it shows must
// stay readable on what lies behind it, as if the view had started in that
// scheme. And every text the pages draw in the accent, for every accent the
// settings page and its colour editor offer, in both schemes. Both are read
// from the drawn pixels. A view is made without a parent and then put into
// its window, as the window's root view does; the switch goes both ways.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

#include "kit/kivo_dialog.h"
#include "kit/motion.h"
#include "kit/palette.h"
#include "kit/preferences_theme.h"
#include "pages/developer_tools_view.h"
#include "pages/devtools_test_support.h"
#include "pages/devtools_text.h"
#include "pages/elements_pane.h"
#include "pages/home_sites_view.h"
#include "pages/downloads_view.h"
#include "pages/history_view.h"
#include "pages/home_view.h"
#include "pages/page_states.h"
#include "pages/page_widgets.h"
#include "pages/pages_test_support.h"
#include "pages/search_view.h"
#include "pages/settings_view.h"
#include "profile/download_store.h"
#include "test_printers.h"

namespace {

// What `root` shows in `scheme`: how many texts, and those that fall short
// of 4.5:1 on what lies behind them in the drawn pixels, each named with its
// text and its contrast.
struct Reading {
  int texts = 0;
  QStringList unreadable;
};

Reading read(QWidget* root, ColorScheme scheme) {
  const QImage image = root->grab().toImage();
  Reading reading;
  for (QLabel* label : root->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(root) || label->text().isEmpty() || label->width() <= 0) continue;
    const QRect area(label->mapTo(root, QPoint(0, 0)), label->size());
    if (!image.rect().intersects(area)) continue;
    ++reading.texts;
    const KitTest::DrawnText drawn = KitTest::drawnText(image, area, scheme);
    if (drawn.contrast < Palette::kTextContrast)
      reading.unreadable.append(QStringLiteral("%1 (%2 on %3, %4:1)")
                                    .arg(label->text().left(40), drawn.text.name(), drawn.ground.name())
                                    .arg(drawn.contrast, 0, 'f', 2));
  }
  return reading;
}

// Delivers the layout requests of a first show; a card that lays itself out
// posts the next request for its parent.
void settle() {
  for (int round = 0; round < 10; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// The body's box, which the Elements detail shows in the accent.
const InspectorBounds kBodyBox{8, 26, 1184, 54};

// The developer tools' sample tab, with a box for its body.
BrowserTab sampleTab() {
  const BrowserTab sample = DevToolsTest::sampleTab();
  QList<InspectedNode> nodes{DevToolsTest::node(0, std::nullopt, 0, QStringLiteral("#document")),
                             DevToolsTest::node(1, 0, 1, QStringLiteral("html")),
                             DevToolsTest::node(2, 1, 2, QStringLiteral("body"))};
  nodes[2].bounds = kBodyBox;
  BrowserTab tab = DevToolsTest::documentTab(DevToolsTest::document(nodes), QStringLiteral("https://example.test/"));
  tab.console = sample.console;
  tab.networkResponse = sample.networkResponse;
  return tab;
}

// A model over a memory-only profile whose loads never leave the test.
struct Fixture {
  explicit Fixture(const BrowserTab& tab)
      : preferences(PagesTest::preferences(QStringLiteral("page-schemes-test"))),
        model(std::make_unique<BrowserModel>(preferences, nullptr, tab, std::make_shared<BrowsingProfile>(false))) {
    model->setServices(PagesTest::offlineServices());
  }
  ~Fixture() { preferences->storage()->removeAll(); }

  std::shared_ptr<BrowserPreferences> preferences;
  std::unique_ptr<BrowserModel> model;
  std::unique_ptr<DownloadStore> downloads;
};

struct View {
  const char* name;
  std::function<QWidget*(Fixture&)> make;
};

// The developer tools on `pane`, over the document tab or over a tab that
// shows a built-in page.
View developerTools(const char* name, InspectorTab pane, bool document) {
  return {name, [pane, document](Fixture& fixture) -> QWidget* {
            BrowserModel& model = *fixture.model;
            if (!document) model.newTab();
            model.setInspectorTab(pane);
            if (document && pane == InspectorTab::Elements) model.inspect(2);
            return new DeveloperToolsView(&model);
          }};
}

const std::vector<View>& views() {
  static const std::vector<View> all{
      developerTools("devtools elements, no document", InspectorTab::Elements, false),
      developerTools("devtools elements", InspectorTab::Elements, true),
      developerTools("devtools console", InspectorTab::Console, true),
      developerTools("devtools console, empty", InspectorTab::Console, false),
      developerTools("devtools network", InspectorTab::Network, true),
      developerTools("devtools network, none", InspectorTab::Network, false),
      {"home", [](Fixture& f) -> QWidget* { return new HomeView(*f.model); }},
      {"history",
       [](Fixture& f) -> QWidget* {
         HistoryStore& store = f.model->profile()->history();
         store.record(QStringLiteral("https://example.com/"), QStringLiteral("Örnek sayfa"), store.revision());
         return new HistoryView(*f.model, store);
       }},
      {"downloads",
       [](Fixture& f) -> QWidget* {
         f.downloads = std::make_unique<DownloadStore>(nullptr);
         return new DownloadsView(*f.downloads, false, f.preferences);
       }},
      {"settings", [](Fixture& f) -> QWidget* { return new SettingsView(*f.model); }},
      {"search", [](Fixture& f) -> QWidget* { return new SearchView(QStringLiteral("zeplin"), *f.model); }},
      {"message",
       [](Fixture& f) -> QWidget* {
         auto* page = new MessagePage(f.preferences);
         page->setMessage(QStringLiteral("Sayfa açılamadı"), QStringLiteral("Sunucu yanıt vermedi."));
         return page;
       }},
      {"loading", [](Fixture& f) -> QWidget* { return new LoadingPage(f.preferences); }},
      {"download offer", [](Fixture& f) -> QWidget* { return new DownloadOfferPage(f.preferences); }},
      {"dialog card",
       [](Fixture& f) -> QWidget* {
         return new KivoDialogCard(QStringLiteral("Geçmiş silinsin mi?"), QStringLiteral("Bu işlem geri alınamaz."),
                                   QStringLiteral("Son 24 saatin ziyaretleri silinir."), QStringLiteral("Geçmişi sil"),
                                   true, QStringLiteral("Vazgeç"), [](bool) {}, PreferencesTheme::of(f.preferences));
       }},
  };
  return all;
}

// The window a view shows in: the scheme's background behind it, as the
// window's root view fills it.
class Window : public PageCard {
public:
  Window(QWidget* view, const std::shared_ptr<KitTheme>& theme, int height)
      : PageCard(0, [theme] { return Palette::colors(theme.get()).background; }) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(view);
    resize(1000, height);
    show();
  }
};

class LiveSchemeSwitch : public testing::TestWithParam<BrowserAppearance> {
protected:
  void SetUp() override { Motion::setReduceMotionOverride(true); }
  void TearDown() override { Motion::setReduceMotionOverride(std::nullopt); }
};

TEST_P(LiveSchemeSwitch, EveryViewStaysReadableThroughALiveSwitch) {
  const BrowserAppearance start = GetParam();
  const BrowserAppearance other = start == BrowserAppearance::Dark ? BrowserAppearance::Light : BrowserAppearance::Dark;
  for (const View& view : views()) {
    Fixture fixture(sampleTab());
    fixture.preferences->setAppearance(start);
    const std::shared_ptr<KitTheme> theme = PreferencesTheme::of(fixture.preferences);
    QWidget* made = view.make(fixture);
    Window window(made, theme, made->inherits("DeveloperToolsView") ? DeveloperToolsView::kPanelHeight : 700);
    settle();
    const Reading started = read(&window, Palette::scheme(theme.get()));
    EXPECT_GT(started.texts, 0) << view.name;
    EXPECT_TRUE(started.unreadable.isEmpty())
        << view.name << ", as started: " << started.unreadable.join(QStringLiteral("; ")).toStdString();
    fixture.preferences->setAppearance(other);
    settle();
    const Reading switched = read(&window, Palette::scheme(theme.get()));
    EXPECT_EQ(switched.texts, started.texts) << view.name;
    EXPECT_TRUE(switched.unreadable.isEmpty())
        << view.name << ", after the switch: " << switched.unreadable.join(QStringLiteral("; ")).toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, LiveSchemeSwitch, testing::Values(BrowserAppearance::Light, BrowserAppearance::Dark),
                         [](const auto& info) { return info.param == BrowserAppearance::Dark ? "Dark" : "Light"; });

// The area of `widget` in `root`'s coordinates.
QRect areaIn(const QWidget* root, const QWidget* widget, const QRect& area) {
  return area.translated(widget->mapTo(root, QPoint(0, 0)));
}

// The bands of `area` in `image` that hold anything but its ground, top to
// bottom: the lines of text of a widget that draws several.
QList<QRect> inkedBands(const QImage& image, const QRect& area) {
  const QRgb ground = KitTest::drawnText(image, area, ColorScheme::Light).ground.rgb();
  QList<QRect> bands;
  bool inBand = false;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    bool inked = false;
    for (int x = area.left(); x <= area.right() && !inked; ++x) inked = (image.pixel(x, y) | 0xFF000000u) != ground;
    if (inked && !inBand) bands.append(QRect(area.left(), y, area.width(), 1));
    if (inked) bands.last().setBottom(y);
    inBand = inked;
  }
  return bands;
}

// One text the pages draw in the accent, as a picture shows it.
struct AccentText {
  QString name;
  QRect area;
};

// Every accent on offer: the settings page's presets and what its colour
// editor can set.
QStringList offeredAccents() { return SettingsView::colors() + KitTest::pickerAccents(); }

class AccentTexts : public testing::TestWithParam<BrowserAppearance> {
protected:
  void SetUp() override { Motion::setReduceMotionOverride(true); }
  void TearDown() override { Motion::setReduceMotionOverride(std::nullopt); }
};

TEST_P(AccentTexts, EveryTextInTheAccentReadsOnItsGroundForEveryAccentOnOffer) {
  Fixture fixture(sampleTab());
  BrowserPreferences& preferences = *fixture.preferences;
  preferences.setAppearance(GetParam());
  const std::shared_ptr<KitTheme> theme = PreferencesTheme::of(fixture.preferences);
  const ColorScheme scheme = Palette::scheme(theme.get());
  HistoryStore& history = fixture.model->profile()->history();
  history.record(QStringLiteral("https://example.com/"), QStringLiteral("Örnek sayfa"), history.revision());

  BrowserModel& model = *fixture.model;
  model.setInspectorTab(InspectorTab::Elements);
  model.inspect(2);
  auto* search = new SearchView(QStringLiteral("motor"), model);
  Window searchWindow(search, theme, 700);
  auto* home = new HomeView(model);
  Window homeWindow(home, theme, 700);
  auto* tools = new DeveloperToolsView(&model);
  Window toolsWindow(tools, theme, DeveloperToolsView::kPanelHeight);
  auto* settings = new SettingsView(model);
  Window settingsWindow(settings, theme, 700);
  settle();
  PageButton* devToolsLink = nullptr;
  for (PageButton* button : settings->findChildren<PageButton*>()) {
    if (button->text() == QStringLiteral("Geliştirici araçlarını aç")) devToolsLink = button;
  }
  ASSERT_TRUE(devToolsLink);
  settings->findChild<QScrollArea*>()->ensureWidgetVisible(devToolsLink);
  settle();

  // The texts each picture shows in the accent.
  const auto searchTitles = [&](const QImage& image) {
    QList<AccentText> texts;
    for (SearchResultRow* row : search->rows()) {
      // The title is the second of the row's three lines.
      const QList<QRect> lines = inkedBands(image, areaIn(&searchWindow, row, row->rect()));
      if (lines.size() == 3) texts.append({QStringLiteral("search title ") + row->page().title, lines.at(1)});
    }
    return texts;
  };
  const auto homeTexts = [&](const QImage&) {
    QList<AccentText> texts{
        {QStringLiteral("home link"), areaIn(&homeWindow, home->sites()->historyButton(),
                                             home->sites()->historyButton()->rect())}};
    for (SiteTile* tile : home->sites()->tiles()) {
      // The initial's 42-point square, centred under the tile's padding.
      texts.append({QStringLiteral("home tile ") + tile->suggestion().title,
                    areaIn(&homeWindow, tile, QRect(tile->width() / 2 - 21, 12, 42, 42))});
    }
    return texts;
  };
  const auto toolsTexts = [&](const QImage&) {
    QList<AccentText> texts;
    for (DevToolsTabButton* button : tools->findChildren<DevToolsTabButton*>()) {
      // Above the underline, which is a fill in the accent itself.
      if (button->isSelected())
        texts.append(
            {QStringLiteral("devtools tab"), areaIn(&toolsWindow, button, button->rect().adjusted(0, 0, 0, -3))});
    }
    const ElementsTree* tree = tools->findChild<ElementsTree*>();
    for (qsizetype row = 0; row < tree->rowCount(); ++row) {
      if (tree->rowNode(row).name == QLatin1String("#text")) continue;
      texts.append({QStringLiteral("devtools tag ") + tree->rowLabel(row),
                    areaIn(&toolsWindow, tree->viewport(), tree->labelRect(row))});
    }
    for (KitLabel* label : tools->findChildren<KitLabel*>()) {
      if (label->plainText() == DevToolsText::boxLine(kBodyBox) && label->isVisibleTo(&toolsWindow))
        texts.append({QStringLiteral("devtools size line"), areaIn(&toolsWindow, label, label->rect())});
    }
    return texts;
  };
  const auto settingsTexts = [&](const QImage&) {
    return QList<AccentText>{
        {QStringLiteral("settings link"), areaIn(&settingsWindow, devToolsLink, devToolsLink->rect())}};
  };
  struct Picture {
    QWidget* window;
    std::function<QList<AccentText>(const QImage&)> texts;
    int count;  // how many texts it shows in the accent
  };
  const std::vector<Picture> pictures{{&searchWindow, searchTitles, 2},
                                      {&homeWindow, homeTexts, 2},
                                      {&toolsWindow, toolsTexts, 5},
                                      {&settingsWindow, settingsTexts, 1}};

  for (const QString& accent : offeredAccents()) {
    preferences.setAccentHex(accent);
    // The home page's link and tiles lie on its backdrop, whichever it is.
    for (const Backdrop backdrop : Backdrops::all()) {
      preferences.setBackdrop(backdrop);
      settle();
      for (const Picture& picture : pictures) {
        if (picture.window != &homeWindow && backdrop != Backdrops::all().first()) continue;
        const QImage image = picture.window->grab().toImage();
        const QList<AccentText> texts = picture.texts(image);
        EXPECT_EQ(texts.size(), picture.count) << accent.toStdString();
        for (const AccentText& text : texts) {
          const KitTest::DrawnText drawn = KitTest::drawnText(image, text.area, scheme);
          EXPECT_GE(drawn.contrast, Palette::kTextContrast)
              << text.name.toStdString() << ", accent " << accent.toStdString() << ", backdrop "
              << Backdrops::rawValue(backdrop).toStdString() << ": " << drawn.text.name().toStdString() << " on "
              << drawn.ground.name().toStdString();
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, AccentTexts, testing::Values(BrowserAppearance::Light, BrowserAppearance::Dark),
                         [](const auto& info) { return info.param == BrowserAppearance::Dark ? "Dark" : "Light"; });

}  // namespace
