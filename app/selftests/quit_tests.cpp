#include "selftests/quit_tests.h"

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <random>

#include "frame/browser_window.h"
#include "model/browser_model.h"
#include "model/web_address.h"
#include "platform/child_process.h"
#include "platform/temporary_folder.h"
#include "selftests/smoke_failure.h"
#include "selftests/suite_input.h"

namespace {

// A page rendered before the suite looked is opened again: up to this many
// times as it is, then up to kLengthenedAttempts times as its lengthened
// copy.
constexpr int kAttemptsAsGiven = 5;
constexpr int kLengthenedAttempts = 20;

// What lengthens a page: 200 paragraphs of 60 words of random letters.
// Nearly every word is new, so the render spends its time on thousands of
// text-width requests that Kivo answers, long enough for the suite to find
// the renderer running; and the page stays within every limit of the
// renderer, which would otherwise end the render early (a page of a few
// repeated words reaches the paint command limit within milliseconds).
constexpr int kParagraphs = 200;
constexpr int kWordsPerParagraph = 60;

QByteArray generatedParagraphs() {
  const QString letters = QStringLiteral("abcçdefgğhıijklmnoöprsştuüvyz");
  std::mt19937 generator(1200);
  std::uniform_int_distribution<int> length(3, 10);
  std::uniform_int_distribution<qsizetype> letter(0, letters.size() - 1);
  QString text;
  for (int paragraph = 0; paragraph < kParagraphs; ++paragraph) {
    text += QStringLiteral("\n<p>");
    for (int word = 0; word < kWordsPerParagraph; ++word) {
      if (word > 0) text += QLatin1Char(' ');
      for (int count = length(generator); count > 0; --count) text += letters.at(letter(generator));
    }
    text += QStringLiteral("</p>");
  }
  return text.toUtf8() + '\n';
}

bool loading(const BrowserModel& model) {
  return model.current().content.is(PageContent::Kind::Loading);
}

}  // namespace

SuiteTask runQuitTests(BrowserModel& model, BrowserWindow& window, QString page, bool byClosing) {
  // The page is read here first, so that a page that cannot be opened says
  // so instead of never being caught rendering.
  const QString path = QFileInfo(page).absoluteFilePath();
  QFile file(path);
  const bool opened = file.open(QIODevice::ReadOnly);
  require(opened, QStringLiteral("the page %1 can be read (%2)").arg(path, file.errorString()));
  const QByteArray source = file.readAll();
  file.close();

  // A renderer of this process runs only while a page is rendered.
  const std::function<bool()> rendering = [] { return !ChildProcess::unreapedChildren().empty(); };
  const std::function<bool()> renderingOrDone = [&] { return rendering() || !loading(model); };
  // Made once the page as given has rendered too fast every time.
  std::unique_ptr<TemporaryFolder> lengthened;
  bool caught = false;
  for (int attempt = 0; attempt < kAttemptsAsGiven + kLengthenedAttempts && !caught; ++attempt) {
    if (attempt == 0) {
      model.navigate(WebAddress::fromLocalPath(path).text());
    } else if (attempt == kAttemptsAsGiven) {
      // The page's own content, then the generated paragraphs: after its
      // end they are still part of its body.
      lengthened = std::make_unique<TemporaryFolder>(QStringLiteral("kivo-quit-test-"));
      const QString copy = lengthened->filePath(QFileInfo(path).fileName());
      QFile written(copy);
      const bool saved = written.open(QIODevice::WriteOnly) && written.write(source + generatedParagraphs()) > 0 &&
                         written.flush();
      require(saved, QStringLiteral("the lengthened copy %1 can be written (%2)").arg(copy, written.errorString()));
      written.close();
      model.navigate(WebAddress::fromLocalPath(copy).text());
    } else {
      model.hardReload();
    }
    co_await SuiteWait::until(renderingOrDone);
    caught = rendering();
    // A page that does not open is never caught rendering: it says why.
    if (const PageContent::Message* message = model.current().content.messageValue(); !caught && message) {
      throw SmokeFailure(QStringLiteral("the page %1 opens (%2 %3)").arg(path, message->title, message->detail));
    }
  }
  require(caught, QStringLiteral("the render of %1 is caught running (%2 times as it is, then %3 times lengthened "
                                 "with %4 generated paragraphs, it ended before the suite could see it)")
                      .arg(path)
                      .arg(kAttemptsAsGiven)
                      .arg(kLengthenedAttempts)
                      .arg(kParagraphs));
  if (byClosing) {
    window.close();
  } else {
    require(SuiteInput::keyClick(window, Qt::Key_Q, Qt::ControlModifier), QStringLiteral("Ctrl+Q is delivered"));
  }
}
