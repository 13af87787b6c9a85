/*
 * Tests EngineBridge against the runner from fakeRenderer(), whose input's first line selects what
 * that renderer does, and against the real kivo-document when it has been built. Each case writes
 * its input into a numbered file of a fresh Inputs folder, then runs load(), render(),
 * startRenderer() or resources(). It then checks either the decoded PageDocument or
 * ResourceManifest, or the exact BridgeError sentence and console detail through
 * expectBridgeError. Size, width, output and request limits are exercised at their last accepted
 * value and at one step past it. RealRendererTest skips its cases when the standard executable
 * beside the test binary is not executable.
 */
#include "loading/engine_bridge.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <functional>
#include <memory>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/bridge_error.h"
#include "base/decoding_error.h"
#include "loading/loading_test_support.h"
#include "platform/file_failure_text.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"

namespace {

using namespace std::chrono_literals;

// Sentences shared by several cases below: kGeneral for a renderer that reports an error,
// kUnfinished for one that exits with status 0 and no document, kTimedOut for one that the
// watchdog stops.
const QString kGeneral = QStringLiteral("Kivo motoru bu sayfayı işleyemedi.");
const QString kUnfinished = QStringLiteral("Kivo motoru, sayfayı işlemeyi bitirmeden kapandı.");
const QString kTimedOut = QStringLiteral("Sayfanın işlenmesi için ayrılan süre aşıldı.");

using LoadingTestSupport::fakeRenderer;

// The stand-in renderer for the cases that hang on purpose: only the
// watchdog ends them, so it is short.
EngineBridge::Runner hangingFakeRenderer() {
  EngineBridge::Runner runner = fakeRenderer();
  // The 200 ms also shows up in the expected console detail "the renderer was stopped after its
  // watchdog of 200 ms".
  runner.sceneWatchdog = 200ms;
  runner.manifestWatchdog = 200ms;
  return runner;
}

// A folder of input files for one test.
class Inputs {
public:
  Inputs() : m_folder(QStringLiteral("kivo-bridge-test-")) {}

  // A file whose content is `payload`; the fake renderer reads its first line.
  QUrl file(const QByteArray& payload) {
    // Names come from a per-folder counter (0.html, 1.html, ...), so several files in one test
    // never overwrite each other.
    const QString path = m_folder.filePath(QString::number(m_count++) + QStringLiteral(".html"));
    writeNewFile(path, payload);
    return QUrl::fromLocalFile(path);
  }

  // A file of exactly `size` bytes that starts with the behaviour line.
  QUrl sizedFile(const QByteArray& behaviour, qsizetype size) {
    QByteArray payload = behaviour + '\n';
    // The padding counts the behaviour line and its newline: "echo-input" plus '\n' is 11 bytes,
    // so a size of 1,115,148 appends 1,115,137 'x' bytes.
    payload.append(size - payload.size(), 'x');
    return file(payload);
  }

  const QString& folder() const { return m_folder.path(); }

private:
  TemporaryFolder m_folder;
  int m_count = 0;
};

// Runs `call`, which must throw BridgeError with exactly `expected`, and
// with `detail` for the console when one is given.
void expectBridgeError(const std::function<void()>& call, const QString& expected,
                       const std::optional<std::string>& detail = std::nullopt) {
  // A normal return is recorded as a failure. An exception of any other type is not caught here
  // and reaches gtest, which also fails the test.
  try {
    call();
    ADD_FAILURE() << "expected BridgeError: " << expected.toStdString();
  } catch (const BridgeError& error) {
    EXPECT_EQ(error.message(), expected);
    // The detail is compared only when the caller passes one; an empty std::string still counts as
    // passed and then requires an empty detail.
    if (detail) {
      EXPECT_EQ(error.detail(), *detail);
    }
  }
}

TEST(EngineBridgeTest, StandardRunnerIsBesideTheExecutable) {
  const EngineBridge::Runner runner = EngineBridge::Runner::standard();
  EXPECT_EQ(QFileInfo(runner.executable).fileName(), QStringLiteral("kivo-document"));
  EXPECT_EQ(QFileInfo(runner.executable).absolutePath(), QCoreApplication::applicationDirPath());
  EXPECT_EQ(runner.sceneWatchdog, 15s);
  EXPECT_EQ(runner.manifestWatchdog, 8s);
}

TEST(EngineBridgeTest, AnswersMeasurementsAndDecodesTheScene) {
  Inputs inputs;
  // Both behaviours must decode to the same document, so every check below runs once for each.
  for (const char* behaviour : {"scene", "split-request"}) {
    SCOPED_TRACE(behaviour);
    const PageDocument document = EngineBridge::load(fakeRenderer(), inputs.file(behaviour), 997);
    // The fake renderer echoes the answer it received as the title and as
    // the text command's width.
    const QString answer = document.title;
    // The measurement answer comes back as text and must carry a decimal point before it is
    // parsed. Only its range is checked, not an exact width.
    EXPECT_TRUE(answer.contains(QLatin1Char('.'))) << answer.toStdString();
    bool ok = false;
    const double width = answer.toDouble(&ok);
    ASSERT_TRUE(ok);
    EXPECT_GT(width, 20);
    EXPECT_LT(width, 16 * 7);
    EXPECT_EQ(document.version, 2);
    EXPECT_EQ(document.width, 997);
    EXPECT_EQ(document.height, 120);
    EXPECT_EQ(document.warnings, QStringList{QStringLiteral("unsupported display: table")});
    EXPECT_EQ(document.anchors.value(QStringLiteral("end")), 80.5);
    ASSERT_EQ(document.commands.size(), 2);
    EXPECT_EQ(document.commands[0].kind, QStringLiteral("box"));
    EXPECT_EQ(document.commands[0].background, 4294967295u);
    EXPECT_FALSE(document.commands[0].href.has_value());
    // The text command's width is the same echoed answer, so it must equal the parsed title
    // exactly.
    EXPECT_EQ(document.commands[1].width, width);
    EXPECT_EQ(document.commands[1].text, QStringLiteral("Merhaba"));
    EXPECT_EQ(document.commands[1].color, 690698495u);
    EXPECT_EQ(document.commands[1].href, QStringLiteral("https://example.com/"));
    ASSERT_TRUE(document.nodes.has_value());
    ASSERT_EQ(document.nodes->size(), 1);
    EXPECT_EQ(document.nodes->front().name, QStringLiteral("#document"));
    EXPECT_FALSE(document.nodes->front().bounds.has_value());
    EXPECT_EQ(document.inspectorTruncated, false);
    EXPECT_TRUE(document.images.isEmpty());
  }
}

TEST(EngineBridgeTest, MeasurementAnswersHaveTheShapeOfTextWidths) {
  Inputs inputs;
  const PageDocument document = EngineBridge::load(fakeRenderer(), inputs.file("bold-and-space"), 997);
  // Three answers separated by spaces. The second must be at least the first, and the third must
  // be positive.
  const QStringList answers = document.title.split(QLatin1Char(' '));
  ASSERT_EQ(answers.size(), 3);
  EXPECT_GE(answers[1].toDouble(), answers[0].toDouble());
  EXPECT_GT(answers[2].toDouble(), 0);
}

TEST(EngineBridgeTest, SendsTheWidthAndTheWholeFile) {
  struct Case {
    double width;
    const char* argument;
  };
  Inputs inputs;
  // The width argument is always written with a fractional part: 997 becomes "997.0" and 1024.5
  // stays "1024.5". 160 and 8192 are the ends of the accepted range. The title's second number is
  // the input byte count: "echo-input" is written without a newline, so it is 10.
  for (const Case c : {Case{997, "997.0"}, Case{1024.5, "1024.5"}, Case{160, "160.0"}, Case{8192, "8192.0"}}) {
    const PageDocument document = EngineBridge::load(fakeRenderer(), inputs.file("echo-input"), c.width);
    EXPECT_EQ(document.title, QString::fromLatin1(c.argument) + QStringLiteral(" 10"));
  }
  // A file of exactly kSceneInputLimit bytes is sent whole; the echoed count is 1,115,148.
  const PageDocument largest =
      EngineBridge::load(fakeRenderer(), inputs.sizedFile("echo-input", EngineBridge::kSceneInputLimit), 997);
  EXPECT_EQ(largest.title, QStringLiteral("997.0 1115148"));
  // One byte more is refused with the input-limit sentence, and the renderer gets nothing.
  expectBridgeError([&] { EngineBridge::load(fakeRenderer(), inputs.sizedFile("echo-input", 1'115'149), 997); },
                    QStringLiteral("HTML girdi sınırı 1 MiB."));
}

TEST(EngineBridgeTest, RendersBytesWithoutAFile) {
  QByteArray largest("echo-input\n");
  largest.append(EngineBridge::kSceneInputLimit - largest.size(), 'x');
  // render() takes the bytes themselves; the same echo and the same 10-byte count result as with a
  // file.
  EXPECT_EQ(EngineBridge::render(fakeRenderer(), "echo-input", 1024.5).title, QStringLiteral("1024.5 10"));
  EXPECT_EQ(EngineBridge::render(fakeRenderer(), largest, 997).title, QStringLiteral("997.0 1115148"));
  expectBridgeError([&] { EngineBridge::render(fakeRenderer(), largest + 'x', 997); },
                    QStringLiteral("HTML girdi sınırı 1 MiB."));
  // The input is too large and the width too narrow at once, and the width sentence is the one
  // thrown, so the width is checked before the size.
  expectBridgeError([&] { EngineBridge::render(fakeRenderer(), largest + 'x', 159.9); },
                    QStringLiteral("Geçersiz pencere boyutu veya eksik Kivo motoru."));
}

// True while a process of this id exists (running, or ended but not reaped).
bool processExists(qint64 id) {
  // Signal 0 delivers nothing and only tests for the process. An ended but unreaped process still
  // answers, and EPERM also means it exists, so false means it has ended and been reaped.
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

TEST(EngineBridgeTest, TakesOverTheRendererStartedAheadForItsRunnerAndWidth) {
  Inputs inputs;
  struct Case {
    const char* name;
    EngineBridge::Runner startedWith;
    double startedWidth;
    bool used;
  };
  EngineBridge::Runner realRenderer = EngineBridge::Runner::standard();
  // Only the first case matches the load's runner and width. A width of 800 or the standard
  // executable must make render() end the started process and start its own.
  const Case cases[] = {
      {"same runner and width", fakeRenderer(), 997, true},
      {"another width", fakeRenderer(), 800, false},
      {"another program", realRenderer, 997, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<EngineBridge::StartedRenderer> started = EngineBridge::startRenderer(c.startedWith, c.startedWidth);
    ASSERT_NE(started, nullptr);
    // The id is read before ownership moves into load(), because started is empty afterwards.
    const qint64 startedId = started->processId();
    const PageDocument document =
        EngineBridge::load(fakeRenderer(), inputs.file("echo-process"), 997, std::move(started));
    // The run happened at the load's width, in the started process or in
    // one of its own; either way the started one is gone.
    const QStringList title = document.title.split(QLatin1Char(' '));
    ASSERT_EQ(title.size(), 2);
    EXPECT_EQ(title[0], QStringLiteral("997.0"));
    // "echo-process" titles the run "width pid", so its pid equals startedId only when the started
    // process was taken over.
    EXPECT_EQ(title[1] == QString::number(startedId), c.used);
    // Whether it was used or not, the started process no longer exists once load() returns.
    EXPECT_FALSE(processExists(startedId));
  }
}

TEST(EngineBridgeTest, AStartedRendererDroppedUnusedIsEndedAndReaped) {
  std::unique_ptr<EngineBridge::StartedRenderer> started = EngineBridge::startRenderer(fakeRenderer(), 997);
  ASSERT_NE(started, nullptr);
  const qint64 id = started->processId();
  EXPECT_TRUE(processExists(id));
  // Dropping the unique_ptr runs ~StartedRenderer, which must end and reap the process before
  // reset() returns.
  started.reset();
  EXPECT_FALSE(processExists(id));
  // Nothing starts where the load itself would refuse.
  EngineBridge::Runner missing = fakeRenderer();
  missing.executable += QStringLiteral("-missing");
  // An executable that does not exist, a width below 160 and NaN all give nullptr instead of a
  // process.
  EXPECT_EQ(EngineBridge::startRenderer(missing, 997), nullptr);
  EXPECT_EQ(EngineBridge::startRenderer(fakeRenderer(), 159.9), nullptr);
  EXPECT_EQ(EngineBridge::startRenderer(fakeRenderer(), std::nan("")), nullptr);
}

TEST(EngineBridgeTest, AcceptsLocalhostFileAddresses) {
  Inputs inputs;
  QUrl url = inputs.file("echo-input");
  // A host of "localhost" still counts as a local file address, so the file is read and echoed.
  url.setHost(QStringLiteral("localhost"));
  EXPECT_EQ(EngineBridge::load(fakeRenderer(), url, 997).title, QStringLiteral("997.0 10"));
}

TEST(EngineBridgeTest, RefusesBadRequestsBeforeStartingTheRenderer) {
  Inputs inputs;
  const QUrl file = inputs.file("scene");
  const QString fifo = inputs.folder() + QStringLiteral("/pipe.html");
  // Together with the folder, the named pipe gives a path that exists but is not a regular file.
  // Both get the local-only sentence, not the open-failure sentence.
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  EngineBridge::Runner missing = fakeRenderer();
  // A runner whose executable is absent gets the same sentence as a bad width, badWidth.
  missing.executable = inputs.folder() + QStringLiteral("/no-renderer");
  const QString localOnly = QStringLiteral("Yalnızca yerel normal HTML dosyaları açılabilir.");
  const QString badWidth = QStringLiteral("Geçersiz pencere boyutu veya eksik Kivo motoru.");
  QUrl otherHost = file;
  otherHost.setHost(QStringLiteral("example.com"));
  struct Case {
    const char* name;
    EngineBridge::Runner runner;
    QUrl url;
    double width;
    QString expected;
  };
  const Case cases[] = {
      {"web address", fakeRenderer(), QUrl(QStringLiteral("https://example.com/a.html")), 997, localOnly},
      {"other host", fakeRenderer(), otherHost, 997, localOnly},
      {"folder", fakeRenderer(), QUrl::fromLocalFile(inputs.folder()), 997, localOnly},
      {"fifo", fakeRenderer(), QUrl::fromLocalFile(fifo), 997, localOnly},
      {"narrow", fakeRenderer(), file, 159.9, badWidth},
      {"wide", fakeRenderer(), file, 8192.5, badWidth},
      {"infinite", fakeRenderer(), file, std::numeric_limits<double>::infinity(), badWidth},
      {"not a number", fakeRenderer(), file, std::nan(""), badWidth},
      {"missing renderer", missing, file, 997, badWidth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // load() is called without a started renderer, so every refusal here comes from the checks on
    // the address, the width or the runner.
    expectBridgeError([&] { EngineBridge::load(c.runner, c.url, c.width); }, c.expected);
  }
  const QString none = inputs.folder() + QStringLiteral("/none.html");
  // A missing regular path gets the open-failure sentence: the reason, then the path in
  // parentheses, then a period.
  expectBridgeError([&] { EngineBridge::load(fakeRenderer(), QUrl::fromLocalFile(none)); },
                    QStringLiteral("Dosya açılamadı: dosya bulunamadı (") + none + QStringLiteral(")."));
}

TEST(EngineBridgeTest, EveryMisbehaviourHasItsSentence) {
  QString longError;
  // 800 copies of a two-byte UTF-8 character, the count of kQuotedErrorCharacters. The expected
  // detail is exactly this text.
  for (int i = 0; i < 800; ++i) longError += QStringLiteral("ğ");
  // Only "hang" runs under a short watchdog. Every other case ends by its
  // own misbehaviour (an exit, a refused line, the output budget), however
  // long it takes, so the silent and unterminated runs cannot pass for a
  // hang cut short. The page gets the sentence; the renderer's own line, or
  // what ended the run, is the console's detail.
  struct Case {
    const char* behaviour;
    QString expected;
    std::string detail;
    bool hangs = false;
  };
  // Every case passes its detail. For the refusals with "", BridgeError's detail must therefore be
  // empty.
  const Case cases[] = {
      {"fail", kGeneral, "invalid style viewport"},
      {"fail-invalid-utf8", kGeneral, "the renderer's error line is not UTF-8"},
      {"fail-long", kGeneral, longError.toStdString()},
      {"silent", kUnfinished, "the renderer ended with status 0 and no document"},
      {"unterminated", kUnfinished, "the renderer ended with status 0 and no document"},
      {"hang", kTimedOut, "the renderer was stopped after its watchdog of 200 ms", true},
      {"killed", QStringLiteral("Kivo motoru sayfayı işlerken beklenmedik biçimde kapandı."),
       "the renderer was ended by signal 9"},
      {"two-documents", QStringLiteral("Tekrarlanan motor yanıtı."), ""},
      {"after-document", QStringLiteral("Geçersiz yazı ölçüm isteği."), ""},
      {"size 5.9", QStringLiteral("Geçersiz yazı ölçüm isteği."), ""},
      {"size 128.1", QStringLiteral("Geçersiz yazı ölçüm isteği."), ""},
      {"invalid-scene", QStringLiteral("Geçersiz çizim listesi."), ""},
      {"output 25165825", QStringLiteral("Motor çıktı bütçesini aştı."), ""},
  };
  Inputs inputs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    // Only "hang" gets the 200 ms watchdog; the rest keep the 15 s default and end on their own.
    const EngineBridge::Runner runner = c.hangs ? hangingFakeRenderer() : fakeRenderer();
    expectBridgeError([&] { EngineBridge::load(runner, inputs.file(c.behaviour), 997); }, c.expected, c.detail);
  }
}

TEST(EngineBridgeTest, WatchdogStopsARendererThatNeverReadsItsInput) {
  // The input is larger than a pipe holds, so writing it would block for
  // ever without the watchdog.
  Inputs inputs;
  // 1,000,000 bytes is below the scene input limit, so the file is accepted and the run reaches
  // the write that the renderer never drains.
  expectBridgeError(
      [&] { EngineBridge::load(hangingFakeRenderer(), inputs.sizedFile("ignore-input", 1'000'000), 997); },
      kTimedOut);
}

TEST(EngineBridgeTest, LimitsAcceptTheirLastAllowedValue) {
  Inputs inputs;
  // Each is the last value its limit allows: font sizes 6 and 128 against the refused 5.9 and
  // 128.1, and 25,165,824 bytes (24 MiB) of output against the refused 25,165,825.
  for (const char* behaviour : {"size 6", "size 128", "output 25165824", "flood-error"}) {
    SCOPED_TRACE(behaviour);
    EXPECT_NO_THROW(EngineBridge::load(fakeRenderer(), inputs.file(behaviour), 997));
  }
}

TEST(EngineBridgeTest, MeasurementRequestBudget) {
  Inputs inputs;
  // 40,000 requests is kMeasurementLimit and succeeds with the title "requests"; the 40,001st
  // request is refused.
  EXPECT_EQ(EngineBridge::load(fakeRenderer(), inputs.file("requests 40000"), 997).title, QStringLiteral("requests"));
  expectBridgeError([&] { EngineBridge::load(fakeRenderer(), inputs.file("requests 40001"), 997); },
                    QStringLiteral("Geçersiz yazı ölçüm isteği."));
}

TEST(EngineBridgeTest, LinesThatDoNotDecodeFailWithTheDecoderError) {
  Inputs inputs;
  // Each of these lines reaches the decoder and fails there, so the error is DecodingError rather
  // than BridgeError.
  for (const char* behaviour : {"not-json", "empty-line", "measure-false", "missing-warnings"}) {
    SCOPED_TRACE(behaviour);
    EXPECT_THROW(EngineBridge::load(fakeRenderer(), inputs.file(behaviour), 997), DecodingError);
  }
}

TEST(EngineBridgeTest, ManifestRuns) {
  // The first line of the source selects the manifest behaviour, and the rest is the HTML.
  const ResourceManifest manifest = EngineBridge::resources(fakeRenderer(), "manifest\n<link rel=stylesheet>");
  ASSERT_EQ(manifest.resources.size(), 2);
  EXPECT_EQ(manifest.resources[0].id, 0);
  EXPECT_EQ(manifest.resources[0].kind, 1);
  EXPECT_EQ(manifest.resources[0].url, QStringLiteral("style/site.css"));
  EXPECT_EQ(manifest.resources[1].kind, 2);
  EXPECT_FALSE(manifest.base.has_value());
  EXPECT_EQ(manifest.limited, false);

  // 524,288 bytes is exactly the 512 KiB manifest output limit and is accepted; 524,289 is refused
  // below.
  EXPECT_EQ(EngineBridge::resources(fakeRenderer(), "manifest-size 524288").resources.size(), 1);
  EngineBridge::Runner missing = fakeRenderer();
  missing.executable = QStringLiteral("/nonexistent/kivo-document");
  struct Case {
    const char* name;
    EngineBridge::Runner runner;
    QByteArray source;
    QString expected;
  };
  // A failing run and a run the watchdog stops both give the same sentence. An oversized source
  // and a missing renderer share another.
  const Case cases[] = {
      {"output over budget", fakeRenderer(), "manifest-size 524289", QStringLiteral("Kaynak listesi sınırı aşıldı.")},
      {"renderer fails", fakeRenderer(), "manifest-fail", QStringLiteral("Kaynak listesi oluşturulamadı.")},
      {"renderer hangs", hangingFakeRenderer(), "manifest-hang", QStringLiteral("Kaynak listesi oluşturulamadı.")},
      {"source over 1 MiB", fakeRenderer(), QByteArray("manifest\n").append(1'048'568, 'x'),
       QStringLiteral("Geçersiz kaynak keşfi.")},
      {"missing renderer", missing, "manifest", QStringLiteral("Geçersiz kaynak keşfi.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectBridgeError([&] { EngineBridge::resources(c.runner, c.source); }, c.expected);
  }
  // A manifest item that does not decode fails with DecodingError, as in scene mode.
  EXPECT_THROW(EngineBridge::resources(fakeRenderer(), "manifest-bad-item"), DecodingError);
}

// The real renderer, when it has been built and writes scenes.
class RealRendererTest : public testing::Test {
protected:
  void SetUp() override {
    // Skipped rather than failed, so that the scripted-renderer tests above still run where
    // kivo-document is not built.
    if (!QFileInfo(EngineBridge::Runner::standard().executable).isExecutable()) {
      GTEST_SKIP() << "kivo-document has not been built";
    }
  }
};

TEST_F(RealRendererTest, RendersHtmlIntoAPageDocument) {
  Inputs inputs;
  const QUrl file = inputs.file(
      "<!doctype html><html><head><title>Kivo sınaması</title></head>"
      "<body><h1 id=\"top\" class=\"baslik\">Merhaba dünya</h1>"
      "<p>Bir <a href=\"https://example.com/\">bağlantı</a> ve <b>kalın</b> yazı.</p></body></html>");
  PageDocument document;
  try {
    // This load() overload uses Runner::standard(), the real kivo-document.
    document = EngineBridge::load(file, 997);
  } catch (const BridgeError& error) {
    // Only this one message skips the test; any other BridgeError is rethrown and fails the test.
    if (error.message().contains(QStringLiteral("scene output is not available"))) {
      GTEST_SKIP() << "the renderer does not write scenes yet";
    }
    throw;
  }
  EXPECT_EQ(document.version, 2);
  EXPECT_EQ(document.title, QStringLiteral("Kivo sınaması"));
  // Only a lower bound is checked, because the document may come back wider than the viewport.
  EXPECT_GE(document.width, 997);
  EXPECT_TRUE(document.anchors.contains(QStringLiteral("top")));
  bool sawHeading = false;
  bool sawLink = false;
  for (const PaintCommand& command : document.commands) {
    if (command.kind != QLatin1String("text")) continue;
    // Text commands are dereferenced without a check, so each one the real renderer emits must
    // carry text.
    EXPECT_GT(command.width, 0) << command.text->toStdString();
    if (command.text->contains(QStringLiteral("Merhaba"))) sawHeading = true;
    if (command.href == QStringLiteral("https://example.com/")) sawLink = true;
  }
  EXPECT_TRUE(sawHeading);
  EXPECT_TRUE(sawLink);
  ASSERT_TRUE(document.nodes.has_value());
  ASSERT_FALSE(document.nodes->isEmpty());
  EXPECT_EQ(document.nodes->front().label(), QStringLiteral("#document"));
  bool sawHeadingNode = false;
  for (const InspectedNode& node : *document.nodes) {
    if (node.name != QLatin1String("h1")) continue;
    sawHeadingNode = true;
    // label() rebuilds the start tag with its attributes in source order, which this check depends
    // on.
    EXPECT_EQ(node.label(), QStringLiteral("<h1 id=\"top\" class=\"baslik\">"));
    ASSERT_TRUE(node.bounds.has_value());
    EXPECT_GT(node.bounds->height, 0);
    EXPECT_EQ(node.computed.value(QStringLiteral("font-weight")), QStringLiteral("700"));
  }
  EXPECT_TRUE(sawHeadingNode);
}

// Pages the renderer refuses: each refusal reaches the page as the sentence
// of its kind and the console as the renderer's own line.
TEST_F(RealRendererTest, ARefusedPageNamesWhatStoppedIt) {
  QByteArray manyNodes;
  // 60,000 empty "<b></b>" elements of 7 bytes each, 420,000 bytes in all, are enough for the
  // renderer to stop at its node limit.
  for (int i = 0; i < 60'000; ++i) manyNodes += "<b></b>";
  QByteArray manyFlexItems = "<div style=\"display:flex\">";
  for (int i = 0; i < 600; ++i) manyFlexItems += "<i style=\"width:1px;height:1px\"></i>";
  const struct {
    const char* name;
    QByteArray html;
    QString sentence;
    std::string line;
  } cases[] = {
      {"NUL", QByteArray("ab\0c", 4), QStringLiteral("Sayfanın 2. baytında desteklenmeyen bir NUL karakteri var."),
       "NUL is not supported at byte 2"},
      {"syntax", "<p a=b\"c>x</p>",
       QStringLiteral("Sayfanın 6. baytında Kivo'nun desteklemediği bir HTML sözdizimi var."),
       "syntax is outside the supported HTML subset at byte 6"},
      {"depth", QByteArray("<div>").repeated(200),
       QStringLiteral("Sayfadaki öğeler, işlenebilecek en fazla iç içe geçme derinliğini aşıyor."),
       "element depth limit exceeded at byte 640"},
      {"nodes", manyNodes, QStringLiteral("Sayfa, işlenebilecek en fazla öğe sayısını aşıyor."),
       "node limit exceeded at byte 349993"},
      {"Latin-1 text", "<p>caf\xe9</p>",
       QStringLiteral("Sayfanın HTML metni UTF-8 değil ya da sayfa, stil sayfaları ve görselleriyle birlikte "
                      "işlenebilecek en büyük boyutu aşıyor."),
       "Invalid or oversized resource envelope"},
      {"flex items", manyFlexItems,
       QStringLiteral("Sayfadaki bir esnek kutu (flex), işlenebilecek en fazla öğe sayısını aşıyor."),
       "flex item budget exceeded"},
  };
  Inputs inputs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The sentence goes to the page and the renderer's own line is the console detail; both must
    // match exactly.
    expectBridgeError([&] { EngineBridge::load(inputs.file(c.html), 997); }, c.sentence, c.line);
  }
}

TEST_F(RealRendererTest, TheStartedRendererHoldsOnlyItsStandardStreams) {
  // A file, a socket and a pipe end of ours without close-on-exec, as a
  // library's connection or a descriptor this process inherited would be.
  std::vector<int> leaky;
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // None of the four is opened with close-on-exec, so each would reach the child unless the launch
  // closes it. The check requires each to be above the standard streams 0 to 2.
  leaky = {ends[0], ends[1], ::socket(AF_UNIX, SOCK_STREAM, 0), ::open("/dev/null", O_RDWR)};
  for (int fd : leaky) ASSERT_GE(fd, 3);
  // The descriptors are still open while the renderer starts, which is the moment they could be
  // inherited.
  const auto started = EngineBridge::startRenderer(EngineBridge::Runner::standard(), 800);
  ASSERT_NE(started, nullptr);
  // On Linux, /proc/<pid>/fd has one entry per descriptor the process holds, named by its number.
  const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(started->processId()));
  const QStringList held = descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                                                 QDir::Name);
  // The descriptors are closed before any check can end the test, so a failing or skipped case
  // does not leave them open.
  for (int fd : leaky) ::close(fd);
  // An empty list from a directory that cannot be read means the listing was not permitted, so the
  // test skips instead of failing.
  if (held.isEmpty() && !descriptors.isReadable()) GTEST_SKIP() << "the renderer's descriptors cannot be listed";
  // Entries sorted by name and joined must be exactly the three standard streams.
  EXPECT_EQ(held.join(QLatin1Char(' ')).toStdString(), "0 1 2");
}

TEST_F(RealRendererTest, ListsSubresources) {
  const ResourceManifest manifest = EngineBridge::resources(
      "<link rel=stylesheet href=\"site.css\"><base href=\"https://example.com/\"><img src=\"logo.png\">");
  // The base element is not listed as a resource. Ids follow document order, and the URLs stay as
  // written in the source even though a base is set.
  ASSERT_EQ(manifest.resources.size(), 2);
  EXPECT_EQ(manifest.resources[0].id, 0);
  EXPECT_EQ(manifest.resources[0].kind, 1);
  EXPECT_EQ(manifest.resources[0].url, QStringLiteral("site.css"));
  EXPECT_EQ(manifest.resources[1].id, 1);
  EXPECT_EQ(manifest.resources[1].kind, 2);
  EXPECT_EQ(manifest.resources[1].url, QStringLiteral("logo.png"));
  EXPECT_EQ(manifest.base, QStringLiteral("https://example.com/"));
  EXPECT_EQ(manifest.limited, false);
}

}  // namespace
