// The text fields of the pages and of the colour editor show that they have
// the keyboard, all in the same way: the 1-pt accent outline on the edge of
// the field's box (the field itself, or the card or row that a borderless
// field sits in), whether Tab, a click or the editor's opening gave it the
// focus, light and dark, at 1× and 2×; read from the window's drawn pixels.
// And no field of a page goes without that outline.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kit/kivo_color_picker.h"
#include "kit/kivo_popup.h"
#include "kit/motion.h"
#include "kit/palette.h"
#include "kit/text_field_focus.h"
#include "pages/developer_tools_view.h"
#include "pages/downloads_view.h"
#include "pages/history_view.h"
#include "pages/home_view.h"
#include "pages/keyboard_test_support.h"
#include "pages/pages_test_support.h"
#include "pages/search_view.h"
#include "pages/settings_view.h"
#include "profile/download_store.h"

namespace {

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
         std::abs(a.blue() - b.blue()) <= 6;
}

// Opens the settings page's colour editor from the keyboard, as a person
// does: the picker focused, then Space; returns the editor once its panel
// has the keyboard.
KivoColorEditor* openColorEditor(SettingsView& settings) {
  KivoColorPicker* picker = settings.colorPicker();
  KeyboardTest::focus(picker);
  QTest::keyClick(picker, Qt::Key_Space);
  QApplication::processEvents();
  KivoPanel* panel = picker->popup()->panel();
  if (!panel || !KitTest::waitUntilActive(panel)) return nullptr;
  return picker->editor();
}

// A field on show: the page that holds it, the field and its box.
struct Shown {
  std::unique_ptr<QWidget> page;
  QLineEdit* field = nullptr;
  QWidget* box = nullptr;
};

struct FieldCase {
  const char* name;
  std::function<Shown(BrowserModel&)> show;
};

const std::vector<FieldCase>& fields() {
  static const std::vector<FieldCase> all{
      {"home search",
       [](BrowserModel& model) {
         Shown shown;
         auto* view = new HomeView(model);
         shown.page.reset(view);
         KeyboardTest::show(*view);
         shown.field = view->searchField();
         shown.box = shown.field->parentWidget();  // the search card
         return shown;
       }},
      {"history search",
       [](BrowserModel& model) {
         Shown shown;
         HistoryStore& store = model.profile()->history();
         store.record(QStringLiteral("https://example.com/"), QStringLiteral("Örnek sayfa"), store.revision());
         auto* view = new HistoryView(model, store);
         shown.page.reset(view);
         KeyboardTest::show(*view);
         shown.field = view->searchField();
         shown.box = shown.field;
         return shown;
       }},
      {"colour editor code",
       [](BrowserModel& model) {
         Shown shown;
         auto* view = new SettingsView(model);
         shown.page.reset(view);
         KeyboardTest::show(*view);
         if (KivoColorEditor* editor = openColorEditor(*view)) {
           shown.field = editor->field();
           shown.box = shown.field->parentWidget();  // the code row
         }
         return shown;
       }},
  };
  return all;
}

class PageTextFields : public PagesTest::ModelTest, public testing::WithParamInterface<BrowserAppearance> {
protected:
  PageTextFields() : ModelTest(QStringLiteral("pages-text-fields-test")) {}
  void SetUp() override {
    Motion::setReduceMotionOverride(true);
    preferences->setAppearance(GetParam());
  }
  void TearDown() override {
    Motion::setReduceMotionOverride(std::nullopt);
    preferences->storage()->removeAll();
  }
};

class PageTextFieldsTest : public PagesTest::ModelTest {
protected:
  PageTextFieldsTest() : ModelTest(QStringLiteral("pages-text-fields-test")) {}
  void SetUp() override { Motion::setReduceMotionOverride(true); }
  void TearDown() override {
    Motion::setReduceMotionOverride(std::nullopt);
    preferences->storage()->removeAll();
  }
};

// The window that shows `widget`, drawn at `scale` device pixels a point.
QImage picture(QWidget* widget, int scale) {
  QWidget* window = widget->window();
  QImage image(window->size() * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  window->render(&image);
  return image;
}

// The device pixels of the box's edge halfway along each side, `depth`
// pixels in from it, in the window's picture at `scale`.
QList<QPoint> edgePoints(QWidget* box, int scale, int depth) {
  const QPoint origin = box->mapTo(box->window(), QPoint(0, 0)) * scale;
  const int width = box->width() * scale;
  const int height = box->height() * scale;
  return {origin + QPoint(width / 2, depth), origin + QPoint(width / 2, height - 1 - depth),
          origin + QPoint(depth, height / 2), origin + QPoint(width - 1 - depth, height / 2)};
}

TEST_P(PageTextFields, AFieldWithTheKeyboardShowsTheAccentOutlineOnItsBox) {
  struct Way {
    const char* name;
    std::function<void(QLineEdit*)> focus;
  };
  const std::vector<Way> ways{
      {"Tab", [](QLineEdit* field) { KeyboardTest::focus(field); }},
      {"click",
       [](QLineEdit* field) {
         ASSERT_TRUE(KitTest::waitUntilActive(field->window()));
         QTest::mouseClick(field, Qt::LeftButton);
       }},
  };
  for (const FieldCase& c : fields()) {
    SCOPED_TRACE(c.name);
    Shown shown = c.show(*model);
    ASSERT_TRUE(shown.field);
    EXPECT_TRUE(TextFieldFocus::of(shown.field)) << "the field shows its focus the shared way";
    const QColor accent = Palette::accent(PreferencesTheme::of(preferences).get());
    // The editor opens with the keyboard in its field, which shows it at once.
    if (shown.field->hasFocus()) {
      for (const QPoint& point : edgePoints(shown.box, 1, 0))
        EXPECT_TRUE(near(picture(shown.box, 1).pixelColor(point), accent)) << "as it opens";
    }
    for (const Way& way : ways) {
      for (const int scale : {1, 2}) {
        SCOPED_TRACE(std::string(way.name) + " at " + std::to_string(scale) + "x");
        shown.field->clearFocus();
        ASSERT_FALSE(shown.field->hasFocus());
        const QImage rest = picture(shown.box, scale);
        way.focus(shown.field);
        ASSERT_TRUE(shown.field->hasFocus());
        const QImage focused = picture(shown.box, scale);
        const QList<QPoint> edge = edgePoints(shown.box, scale, 0);
        const QList<QPoint> inside = edgePoints(shown.box, scale, scale);
        for (int side = 0; side < edge.size(); ++side) {
          SCOPED_TRACE("side " + std::to_string(side));
          EXPECT_FALSE(near(rest.pixelColor(edge[side]), accent)) << "no outline before";
          EXPECT_TRUE(near(focused.pixelColor(edge[side]), accent)) << "the outline";
          // One point wide: the box's own fill lies right inside it.
          EXPECT_EQ(focused.pixel(inside[side]), rest.pixel(inside[side])) << "inside the outline";
        }
      }
    }
  }
}

// Every text field of every page, the colour editor's included, shows its
// focus the shared way.
TEST_F(PageTextFieldsTest, NoFieldOfAPageGoesWithoutTheOutline) {
  const auto expectOutlined = [](QWidget& page, const char* name) {
    for (QLineEdit* field : page.findChildren<QLineEdit*>())
      EXPECT_TRUE(TextFieldFocus::of(field)) << name << ": " << field->placeholderText().toStdString();
    return page.findChildren<QLineEdit*>().size();
  };
  qsizetype count = 0;
  {
    HomeView home(*model);
    count += expectOutlined(home, "home");
    HistoryView history(*model, model->profile()->history());
    count += expectOutlined(history, "history");
    DownloadStore store(nullptr);
    DownloadsView downloads(store, false, preferences);
    count += expectOutlined(downloads, "downloads");
    SearchView search(QStringLiteral("zeplin"), *model);
    count += expectOutlined(search, "search");
    DeveloperToolsView tools(model.get());
    for (InspectorTab pane : {InspectorTab::Elements, InspectorTab::Console, InspectorTab::Network}) {
      model->setInspectorTab(pane);
      count += expectOutlined(tools, "developer tools");
    }
  }
  SettingsView settings(*model);
  KeyboardTest::show(settings);
  count += expectOutlined(settings, "settings");
  KivoColorEditor* editor = openColorEditor(settings);
  ASSERT_TRUE(editor);
  count += expectOutlined(*editor, "colour editor");
  EXPECT_GE(count, 3) << "the home and history search fields and the editor's code";
}

INSTANTIATE_TEST_SUITE_P(Schemes, PageTextFields, testing::Values(BrowserAppearance::Light, BrowserAppearance::Dark),
                         [](const auto& info) { return info.param == BrowserAppearance::Dark ? "Dark" : "Light"; });

}  // namespace
