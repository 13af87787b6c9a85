// Every built-in page, every pane of the developer tools and the dialog
// card, switched to the other scheme while it shows: each text it shows must
// stay readable on what lies behind it, as if the view had started in that
// scheme. A view is made without a parent and then put into its window, as
// the window's root view does; the switch goes both ways.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

#include "kit/kivo_dialog.h"
#include "kit/motion.h"
#include "kit/palette.h"
#include "kit/preferences_theme.h"
#include "pages/developer_tools_view.h"
#include "pages/devtools_test_support.h"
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

// The colour most of the label's four corners show in `image` (the root's
// picture): what lies behind its text.
QColor groundOf(const QImage& image, const QWidget* root, const QLabel* label) {
  const QRect area(label->mapTo(root, QPoint(0, 0)), label->size());
  QMap<QRgb, int> seen;
  for (const QPoint& corner : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()}) {
    if (image.rect().contains(corner)) ++seen[image.pixel(corner)];
  }
  QRgb most = 0;
  int count = 0;
  for (auto it = seen.constBegin(); it != seen.constEnd(); ++it) {
    if (it.value() > count) {
      most = it.key();
      count = it.value();
    }
  }
  return QColor::fromRgb(most);
}

// What `root` shows: how many texts, and those that fall short of 4.5:1 on
// what lies behind them, each named with its text and its contrast.
struct Reading {
  int texts = 0;
  QStringList unreadable;
};

Reading read(QWidget* root) {
  const QImage image = root->grab().toImage();
  Reading reading;
  for (QLabel* label : root->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(root) || label->text().isEmpty() || label->width() <= 0) continue;
    const QRect area(label->mapTo(root, QPoint(0, 0)), label->size());
    if (!image.rect().intersects(area)) continue;
    ++reading.texts;
    const QColor ground = groundOf(image, root, label);
    const double ratio = Palette::contrast(label->palette().color(label->foregroundRole()), ground);
    if (ratio < 4.5)
      reading.unreadable.append(QStringLiteral("%1 (%2:1)").arg(label->text().left(40)).arg(ratio, 0, 'f', 2));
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

class LiveSchemeSwitch : public testing::TestWithParam<BrowserAppearance> {
protected:
  void SetUp() override { Motion::setReduceMotionOverride(true); }
  void TearDown() override { Motion::setReduceMotionOverride(std::nullopt); }
};

TEST_P(LiveSchemeSwitch, EveryViewStaysReadableThroughALiveSwitch) {
  const BrowserAppearance start = GetParam();
  const BrowserAppearance other = start == BrowserAppearance::Dark ? BrowserAppearance::Light : BrowserAppearance::Dark;
  for (const View& view : views()) {
    Fixture fixture(DevToolsTest::sampleTab());
    fixture.preferences->setAppearance(start);
    // The window fills with the scheme's background behind its pages, as the
    // window's root view does.
    const std::shared_ptr<KitTheme> theme = PreferencesTheme::of(fixture.preferences);
    PageCard window(0, [theme] { return Palette::colors(theme.get()).background; });
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    QWidget* made = view.make(fixture);
    column->addWidget(made);
    window.resize(1000, made->inherits("DeveloperToolsView") ? DeveloperToolsView::kPanelHeight : 700);
    window.show();
    settle();
    const Reading started = read(&window);
    EXPECT_GT(started.texts, 0) << view.name;
    EXPECT_EQ(started.unreadable, QStringList()) << view.name << ", as started";
    fixture.preferences->setAppearance(other);
    settle();
    const Reading switched = read(&window);
    EXPECT_EQ(switched.texts, started.texts) << view.name;
    EXPECT_EQ(switched.unreadable, QStringList()) << view.name << ", after the switch";
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, LiveSchemeSwitch, testing::Values(BrowserAppearance::Light, BrowserAppearance::Dark),
                         [](const auto& info) { return info.param == BrowserAppearance::Dark ? "Dark" : "Light"; });

}  // namespace
