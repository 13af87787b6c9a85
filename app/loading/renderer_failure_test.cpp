/*
 * Checks the map from renderer error lines to page sentences in three ways.
 * EveryKindHasItsSentence builds each kind's line with the wire table's own writers and compares
 * the result against a hand-written sentence. OnlyTheWholeFirstLineCounts probes trailing text,
 * extra words and a position that is not digits. The RealRendererLine suite runs the built
 * renderer as a child process on inputs made to trip one error each, answering its measurement
 * requests, and checks the exit status, the single standard-error line and the sentence made from
 * it. OneWordTooWideToLayOut goes through the full bridge instead; both real-renderer tests skip
 * when the renderer was not built beside them.
 */
#include "loading/renderer_failure.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/bridge_error.h"
#include "loading/engine_bridge.h"
#include "support/child_process.h"
#include "support/frame_length.h"
#include "support/renderer_errors.h"

namespace {

using kivo_wire::RendererError;

// The line the renderer writes for `error`; a parser's line names byte 2199.
std::string lineOf(RendererError error) {
  // Each line shape has its own writer in the wire table, so every kind is checked against exactly
  // the text the renderer writes rather than hand-typed strings. The System and Sandbox arguments
  // are sample values of the kind those writers take.
  switch (kivo_wire::renderer_error_line(error).shape) {
    case kivo_wire::RendererErrorShape::Fixed:
      return kivo_wire::renderer_error_message(error);
    case kivo_wire::RendererErrorShape::AtByte:
      return kivo_wire::renderer_error_at_byte(error, 2199);
    case kivo_wire::RendererErrorShape::System:
      return kivo_wire::system_error_line("Broken pipe", 32);
    case kivo_wire::RendererErrorShape::Sandbox:
      return kivo_wire::sandbox_error_line("landlock_restrict_self", "Operation not permitted", 1);
  }
  // Reached only for a shape outside the four handled. The empty line it returns maps to the
  // general sentence, as OnlyTheWholeFirstLineCounts shows.
  return {};
}

// Every kind of line the renderer writes, and the sentence the page shows for
// it. The real renderer's lines for the inputs that cause them are checked
// below.
TEST(RendererFailureTest, EveryKindHasItsSentence) {
  // The expected texts are repeated here rather than taken from renderer_failure.cpp, so an
  // accidental change to a sentence there fails this test.
  const std::string general = "Kivo motoru bu sayfayı işleyemedi.";
  const std::string htmlTooLarge = "Sayfanın HTML metni, işlenebilecek en büyük boyutu (1 MiB) aşıyor.";
  const std::string tooDeep = "Sayfadaki öğeler, işlenebilecek en fazla iç içe geçme derinliğini aşıyor.";
  const std::string layoutTooDeep = "Sayfanın yerleşimi, işlenebilecek en fazla iç içe geçme derinliğini aşıyor.";
  const std::string linkBroken = "Kivo motoruyla iletişim kesildi; sayfa işlenemedi.";
  const struct {
    RendererError error;
    std::string sentence;
  } cases[] = {
      // The command line and the file source: Kivo's own faults.
      {RendererError::NoSource, general},
      {RendererError::SurplusArgument, general},
      {RendererError::EmptyNumber, general},
      {RendererError::InvalidNumber, general},
      {RendererError::NotRegularFile, general},
      {RendererError::NulInFileName, general},
      // The input.
      {RendererError::FrameTooLarge, htmlTooLarge},
      {RendererError::FileTooLarge, htmlTooLarge},
      {RendererError::InvalidEnvelope,
       "Sayfanın HTML metni UTF-8 değil ya da sayfa, stil sayfaları ve görselleriyle birlikte işlenebilecek en "
       "büyük boyutu aşıyor."},
      // The HTML parser, which names the byte it stopped at.
      {RendererError::HtmlInputLimit, htmlTooLarge},
      {RendererError::HtmlNodeLimit, "Sayfa, işlenebilecek en fazla öğe sayısını aşıyor."},
      {RendererError::HtmlDepthLimit, tooDeep},
      {RendererError::HtmlUnsupportedSyntax, "Sayfanın 2199. baytında Kivo'nun desteklemediği bir HTML sözdizimi var."},
      {RendererError::HtmlUnsupportedElement, "Sayfanın 2199. baytında Kivo'nun desteklemediği bir HTML öğesi var."},
      {RendererError::HtmlInvalidCharacterReference,
       "Sayfanın 2199. baytında geçersiz ya da desteklenmeyen bir karakter başvurusu var."},
      {RendererError::HtmlUnexpectedClosingTag,
       "Sayfanın 2199. baytındaki kapanış etiketi, açık olan öğeyle eşleşmiyor."},
      {RendererError::HtmlUnclosedElement, "Sayfanın 2199. baytındaki öğe kapatılmamış."},
      {RendererError::HtmlUnexpectedEnd, "Sayfanın HTML metni beklenmedik bir yerde bitiyor."},
      {RendererError::HtmlNul, "Sayfanın 2199. baytında desteklenmeyen bir NUL karakteri var."},
      {RendererError::HtmlTreeInvariant, general},
      // The styles.
      {RendererError::CssTooLarge, "Sayfanın stil sayfaları, işlenebilecek en büyük CSS boyutunu (64 KiB) aşıyor."},
      {RendererError::InlineCssTooLarge,
       "Sayfadaki bir style özniteliği, işlenebilecek en büyük boyutu (8 KiB) aşıyor."},
      {RendererError::StyleDepth, tooDeep},
      {RendererError::CssRuleLimit, "Sayfanın CSS'i, işlenebilecek en fazla kural sayısını aşıyor."},
      {RendererError::CssDeclarationLimit, "Sayfanın CSS'i, işlenebilecek en fazla bildirim sayısını aşıyor."},
      {RendererError::CssAtRuleDepth,
       "Sayfanın CSS'indeki @ kuralları, işlenebilecek en fazla iç içe geçme derinliğini aşıyor."},
      {RendererError::CssNestingBudget,
       "Sayfanın CSS'indeki ayraçlar, işlenebilecek en fazla iç içe geçme derinliğini aşıyor."},
      {RendererError::CssMatchingBudget, "Sayfanın CSS seçicileri, eşleştirme için ayrılan işlem sınırını aşıyor."},
      {RendererError::CssNestedDeclarations, "Sayfanın CSS'inde Kivo'nun desteklemediği iç içe kurallar var."},
      {RendererError::CssMissingOpenBrace, "Sayfanın CSS'inde '{' ayracı eksik bir kural var."},
      {RendererError::CssMissingCloseBrace, "Sayfanın CSS'inde '}' ile kapatılmamış bir kural var."},
      {RendererError::CssUnclosedComment, "Sayfanın CSS'inde kapatılmamış bir yorum var."},
      {RendererError::CssUnbalancedDelimiters, "Sayfanın CSS'inde açılışıyla eşleşmeyen bir kapanış ayracı var."},
      {RendererError::CssUnclosedConstruct, "Sayfanın CSS'inde kapatılmamış bir ayraç ya da tırnak var."},
      {RendererError::InvalidDom, general},
      {RendererError::InvalidStyleViewport, general},
      // The layout.
      {RendererError::LayoutDepth, layoutTooDeep},
      {RendererError::IntrinsicLayoutDepth, layoutTooDeep},
      {RendererError::DocumentHeight, "Sayfa, çizilebilecek en büyük yüksekliği aşıyor."},
      {RendererError::LinkTargetTooLong,
       "Sayfadaki bir bağlantının adresi, işlenebilecek en büyük uzunluğu (4 KiB) aşıyor."},
      {RendererError::PaintCommandLimit, "Sayfa, işlenebilecek en fazla çizim komutu sayısını aşıyor."},
      {RendererError::PaintDataBudget, "Sayfa, çizim verisi için ayrılan en büyük boyutu aşıyor."},
      {RendererError::MeasurementLimit, "Sayfa, ölçülebilecek en fazla metin parçası sayısını aşıyor."},
      {RendererError::InvalidMeasurement, "Sayfadaki bir metin, yerleştirilebilecek en büyük genişliği aşıyor."},
      {RendererError::FlexItemBudget,
       "Sayfadaki bir esnek kutu (flex), işlenebilecek en fazla öğe sayısını aşıyor."},
      {RendererError::GridTrackBudget,
       "Sayfadaki bir ızgara (grid), işlenebilecek en fazla satır ya da sütun sayısını aşıyor."},
      {RendererError::GridItemBudget, "Sayfadaki bir ızgara (grid), işlenebilecek en fazla öğe sayısını aşıyor."},
      {RendererError::InvalidViewportWidth, general},
      {RendererError::MissingComputedStyle, general},
      {RendererError::MissingNode, general},
      {RendererError::MissingFlexItem, general},
      {RendererError::MissingIntrinsicNode, general},
      {RendererError::MissingGridItem, general},
      {RendererError::NonFiniteSceneNumber, general},
      // The exchange with Kivo and the renderer's sandbox.
      {RendererError::InputEnded, linkBroken},
      {RendererError::OutputRefused, linkBroken},
      {RendererError::System, linkBroken},
      {RendererError::AnswerNotUtf8, linkBroken},
      {RendererError::IncompleteAnswer, linkBroken},
      {RendererError::Sandbox, "Kivo motoru korumalı alanını kuramadığı için sayfa güvenle işlenemedi."},
  };
  // A kind added to the wire table fails this check until it gets a row. The check counts rows,
  // though: it does not notice one kind listed twice in place of another.
  ASSERT_EQ(std::size(cases), kivo_wire::kRendererErrorCount);
  for (const auto& c : cases) {
    const std::string line = lineOf(c.error);
    // Streaming the line into the failure message shows which kind's text was mapped wrongly.
    EXPECT_EQ(RendererFailure::sentence(QString::fromStdString(line)).toStdString(), c.sentence) << line;
  }
}

// The renderer ends its line with a line feed, and a line that only begins
// like a known one is not taken for it.
TEST(RendererFailureTest, OnlyTheWholeFirstLineCounts) {
  // The trailing line feed is dropped before matching, and the captured position 12 fills the
  // sentence's slot.
  EXPECT_EQ(RendererFailure::sentence(u"NUL is not supported at byte 12\n").toStdString(),
            "Sayfanın 12. baytında desteklenmeyen bir NUL karakteri var.");
  // Only the text before the first line feed is classified, so "more" on a second line changes
  // nothing.
  EXPECT_EQ(RendererFailure::sentence(u"paint command limit exceeded\nmore").toStdString(),
            "Sayfa, işlenebilecek en fazla çizim komutu sayısını aşıyor.");
  // Extra words on the same line stop the match, so the line falls back to the general sentence
  // instead of the paint-command one.
  EXPECT_EQ(RendererFailure::sentence(u"paint command limit exceeded soon").toStdString(),
            "Kivo motoru bu sayfayı işleyemedi.");
  // A position written as a word instead of digits also stops the match; nothing is copied into a
  // sentence.
  EXPECT_EQ(RendererFailure::sentence(u"NUL is not supported at byte twelve").toStdString(),
            "Kivo motoru bu sayfayı işleyemedi.");
  // An empty line, such as a renderer that wrote nothing, gets the general sentence.
  EXPECT_EQ(RendererFailure::sentence(u"").toStdString(), "Kivo motoru bu sayfayı işleyemedi.");
}

// The real renderer, built beside this test, on inputs that each make one of
// its error lines: the sentence the page shows for what it writes.
struct RealCase {
  // Used both as the instance name through the generator at INSTANTIATE_TEST_SUITE_P and as
  // PrintTo's output.
  const char* name;
  // Standard input: the frame, and whatever follows it.
  std::string input;
  // The line Kivo answers every measurement request with; none closes the
  // renderer's input after `input`.
  std::optional<std::string> answer;
  // The sentence expected for whatever single line the renderer writes to standard error in this
  // case.
  std::string sentence;
  // Set when the renderer's standard output is closed from the start.
  bool closeOutput = false;
};

// Lets GoogleTest print a failing parameter by its name instead of dumping the struct's bytes,
// which can run to megabytes of input.
void PrintTo(const RealCase& c, std::ostream* out) { *out << c.name; }

// Prefixes the payload with be32 of its byte size, the frame the renderer reads on standard input.
// For example, "<p" gives be32(2) followed by "<p". FrameCutShort builds its header by hand
// instead so that the declared size can differ from the bytes sent.
std::string frame(const std::string& payload) {
  return kivo_wire::be32(static_cast<std::uint32_t>(payload.size())) + payload;
}

// Concatenates `count` copies, so repeated("<div>", 3) is "<div><div><div>". A count of zero or
// less gives an empty string.
std::string repeated(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// Both real-renderer tests run the executable the standard runner names, so they exercise the same
// renderer the app launches.
std::string rendererPath() { return EngineBridge::Runner::standard().executable.toStdString(); }

class RealRendererLine : public testing::TestWithParam<RealCase> {
protected:
  void SetUp() override {
    // Skipping rather than failing keeps the suite usable in builds that do not produce the
    // renderer.
    if (!QFileInfo(QString::fromStdString(rendererPath())).isExecutable()) {
      GTEST_SKIP() << "kivo-document was not built beside the test";
    }
  }
};

TEST_P(RealRendererLine, ShowsTheSentenceOfItsKind) {
  const RealCase& c = GetParam();
  // Standard error is captured so that the one error line can be read once the process ends. The
  // arguments are passed exactly as written.
  kivo_support::ChildProcess child(rendererPath(), {"--stdin", "997"}, kivo_support::ChildProcess::ErrorStream::Capture);
  // For OutputClosed the renderer's standard output is closed before anything is written to its
  // input. That case expects the broken-link sentence.
  if (c.closeOutput) child.closeOutput();
  child.write(c.input);
  // Without an answer the input closes right after the frame, so a renderer that asks for a
  // measurement reads end of input (NoAnswer). With an answer the input stays open so replies can
  // follow.
  if (!c.answer) child.closeInput();
  std::string pending;
  // The watchdog only ends a renderer that hangs.
  const auto exit = child.run(kivo_support::ChildProcess::Clock::now() + std::chrono::minutes(5),
                              [&](std::string_view chunk) {
                                pending.append(chunk);
                                // Output arrives in chunks of any size, so it is buffered and
                                // split at line feeds. Each complete line is erased once looked
                                // at, and a partial line waits in `pending` for the next chunk.
                                for (std::size_t end; (end = pending.find('\n')) != std::string::npos;
                                     pending.erase(0, end + 1)) {
                                  // Every complete line beginning with {"measure" gets the same
                                  // fixed answer, whatever it asks. All other output lines are
                                  // ignored.
                                  if (c.answer && pending.rfind("{\"measure\"", 0) == 0) child.write(*c.answer);
                                }
                              });
  EXPECT_FALSE(exit.timedOut);
  EXPECT_TRUE(exit.exited);
  // Each case expects a normal exit with status 1, not a signal or the five-minute watchdog.
  EXPECT_EQ(exit.status, 1);
  // One line, ended by its line feed.
  const std::string& error = child.errorOutput();
  ASSERT_FALSE(error.empty());
  // The only line feed must be the last byte, so the renderer wrote exactly one line.
  EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
  // The whole captured text, line feed included, is classified, just as the app receives it.
  EXPECT_EQ(RendererFailure::sentence(QString::fromStdString(error)).toStdString(), c.sentence) << error;
}

// Most cases answer every measurement with the same line, "8\n", so layout can proceed until the
// limit under test is reached.
std::vector<RealCase> realCases() {
  const std::string eight = "8\n";
  const std::string linkBroken = "Kivo motoruyla iletişim kesildi; sayfa işlenemedi.";
  const std::string tooDeep = "Sayfadaki öğeler, işlenebilecek en fazla iç içe geçme derinliğini aşıyor.";
  // Cases whose answer is std::nullopt see their input end after the frame. FrameCutShort declares
  // a longer payload than it sends; HtmlNotUtf8 and AnswerNotUtf8 carry a byte that is not valid
  // UTF-8; WidthTooLarge answers with a width the renderer refuses.
  return {
      // The input.
      {"FrameTooLarge", kivo_wire::be32(1'115'149) + std::string(64, 'a'), std::nullopt,
       "Sayfanın HTML metni, işlenebilecek en büyük boyutu (1 MiB) aşıyor."},
      {"FrameCutShort", kivo_wire::be32(10) + "<p>", std::nullopt, linkBroken},
      {"HtmlNotUtf8", frame("<p>caf\xe9</p>"), std::nullopt,
       "Sayfanın HTML metni UTF-8 değil ya da sayfa, stil sayfaları ve görselleriyle birlikte işlenebilecek en "
       "büyük boyutu aşıyor."},
      // The HTML parser.
      {"NodeLimit", frame("<p>" + repeated("<b></b>", 50'001)), eight,
       "Sayfa, işlenebilecek en fazla öğe sayısını aşıyor."},
      {"ElementDepth", frame(repeated("<div>", 200)), eight, tooDeep},
      {"UnsupportedSyntax", frame("<p a=>"), eight,
       "Sayfanın 5. baytında Kivo'nun desteklemediği bir HTML sözdizimi var."},
      {"UnexpectedEnd", frame("<p"), eight, "Sayfanın HTML metni beklenmedik bir yerde bitiyor."},
      {"Nul", frame(std::string("<p>a\0b</p>", 10)), eight,
       "Sayfanın 4. baytında desteklenmeyen bir NUL karakteri var."},
      // The styles: text below the deepest element the parser allows.
      {"StyleDepth", frame(repeated("<div>", 128) + "deep"), eight, tooDeep},
      // The layout.
      {"DocumentHeight", frame(repeated("<div style=\"height:8192px\"></div>", 25) + "<p>x</p>"), eight,
       "Sayfa, çizilebilecek en büyük yüksekliği aşıyor."},
      {"LinkTarget", frame("<a href=\"" + std::string(5'000, 'x') + "\">x</a>"), eight,
       "Sayfadaki bir bağlantının adresi, işlenebilecek en büyük uzunluğu (4 KiB) aşıyor."},
      {"PaintCommands", frame("<p>" + repeated("a ", 20'500) + "</p>"), eight,
       "Sayfa, işlenebilecek en fazla çizim komutu sayısını aşıyor."},
      {"PaintData", frame("<p><a href=\"" + std::string(4'000, 'x') + "\">" + repeated("a ", 2'200) + "</a></p>"),
       eight, "Sayfa, çizim verisi için ayrılan en büyük boyutu aşıyor."},
      // A flex column measures its items before laying them out, so the
      // widths asked for (repeats included) outrun the paints.
      {"Measurements",
       frame("<main style=\"display:flex;flex-direction:column\"><p>" + repeated("a ", 40'001) + "</p></main>"),
       eight, "Sayfa, ölçülebilecek en fazla metin parçası sayısını aşıyor."},
      {"FlexItems", frame("<div style=\"display:flex\">" + repeated("<i></i>", 513) + "</div>"), eight,
       "Sayfadaki bir esnek kutu (flex), işlenebilecek en fazla öğe sayısını aşıyor."},
      {"GridItems", frame("<div style=\"display:grid\">" + repeated("<i></i>", 513) + "</div>"), eight,
       "Sayfadaki bir ızgara (grid), işlenebilecek en fazla öğe sayısını aşıyor."},
      // The measurement exchange.
      {"WidthTooLarge", frame("<p>Hi</p>"), std::string("1000001\n"),
       "Sayfadaki bir metin, yerleştirilebilecek en büyük genişliği aşıyor."},
      {"AnswerNotUtf8", frame("<p>Hi</p>"), std::string("\xff\n"), linkBroken},
      {"NoAnswer", frame("<p>Hi</p>"), std::nullopt, linkBroken},
      {"OutputClosed", frame("<p>Hi</p>"), eight, linkBroken, true},
  };
}

// The generator names each instance after its case, so a failure reads as
// Inputs/RealRendererLine.ShowsTheSentenceOfItsKind/NodeLimit.
INSTANTIATE_TEST_SUITE_P(Inputs, RealRendererLine, testing::ValuesIn(realCases()),
                         [](const testing::TestParamInfo<RealCase>& info) { return std::string(info.param.name); });

// A page of one enormous word, measured by Kivo's own fonts: the renderer
// refuses the width, and the page says why.
TEST(RealRendererPage, OneWordTooWideToLayOut) {
  // Goes through the real bridge, whose measurements come from Kivo's own fonts rather than
  // scripted answers. The scene watchdog is raised so that only the renderer's refusal can end the
  // run.
  EngineBridge::Runner runner = EngineBridge::Runner::standard();
  if (!QFileInfo(runner.executable).isExecutable()) GTEST_SKIP() << "kivo-document was not built beside the test";
  runner.sceneWatchdog = std::chrono::minutes(5);
  const QByteArray page = "<p>" + QByteArray(120'000, 'm') + "</p>";
  try {
    // The call must throw BridgeError; returning at all counts as a failure.
    EngineBridge::render(runner, page, 997);
    ADD_FAILURE() << "the page was laid out";
  } catch (const BridgeError& error) {
    // The error carries both the page sentence and, as detail, the renderer's own line without its
    // line feed.
    EXPECT_EQ(error.message().toStdString(), "Sayfadaki bir metin, yerleştirilebilecek en büyük genişliği aşıyor.");
    EXPECT_EQ(error.detail(), "invalid text measurement");
  }
}

}  // namespace
