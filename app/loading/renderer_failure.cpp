/*
 * Turns the renderer's failures into the Turkish sentences the page shows. sentence() re-encodes a
 * standard-error line as UTF-8 and hands it to the shared wire table's classify_renderer_error. It
 * then maps the resulting kind through sentenceOf to one fixed sentence, filling "%1" with the
 * byte position the classifier read from the line. Many kinds share one of the five named
 * constants, so editing a constant changes the sentence of every kind that returns it. timedOut,
 * crashed and unfinished give the sentences for runs that ended in some other way, so they never
 * pass through the classifier.
 */
#include "loading/renderer_failure.h"

#include <QByteArray>

#include "support/renderer_errors.h"

namespace RendererFailure {

namespace {

using kivo_wire::RendererError;

// Each of these is returned for more than one kind below. renderer_failure_test.cpp spells the
// same texts out separately, so a change here fails that test until both agree.
const char* const kHtmlTooLarge = "Sayfanın HTML metni, işlenebilecek en büyük boyutu (1 MiB) aşıyor.";
const char* const kTooDeep = "Sayfadaki öğeler, işlenebilecek en fazla iç içe geçme derinliğini aşıyor.";
const char* const kLayoutTooDeep = "Sayfanın yerleşimi, işlenebilecek en fazla iç içe geçme derinliğini aşıyor.";
const char* const kGeneral = "Kivo motoru bu sayfayı işleyemedi.";
const char* const kLinkBroken = "Kivo motoruyla iletişim kesildi; sayfa işlenemedi.";

// The sentence the user reads for each of the renderer's error lines. A
// sentence with "%1" names the byte the parser stopped at. Lines that only a
// fault of Kivo's own can cause (a missing node, a bad argument) get the
// general sentence.
const char* sentenceOf(RendererError error) {
  // Every case returns, and no default is written, so a compiler that warns on unhandled
  // enumerators points at any kind later added to the wire table. The test's count check catches
  // the same omission at run time.
  switch (error) {
    // The command line, which Kivo itself writes.
    case RendererError::NoSource:
    case RendererError::SurplusArgument:
    case RendererError::EmptyNumber:
    case RendererError::InvalidNumber:
    case RendererError::NotRegularFile:
    case RendererError::NulInFileName:
      return kGeneral;
    // The input.
    case RendererError::FrameTooLarge:
    case RendererError::FileTooLarge:
    case RendererError::HtmlInputLimit:
      // The parser's own input limit is grouped with the frame and file sizes because all three
      // report the same 1 MiB cap to the user.
      return kHtmlTooLarge;
    case RendererError::InvalidEnvelope:
      return "Sayfanın HTML metni UTF-8 değil ya da sayfa, stil sayfaları ve görselleriyle birlikte işlenebilecek en "
             "büyük boyutu aşıyor.";
    // The exchange with Kivo broke off: its input ended early, a write
    // failed, or a text width came back unreadable.
    case RendererError::InputEnded:
    case RendererError::OutputRefused:
    case RendererError::System:
    case RendererError::AnswerNotUtf8:
    case RendererError::IncompleteAnswer:
      return kLinkBroken;
    case RendererError::Sandbox:
      return "Kivo motoru korumalı alanını kuramadığı için sayfa güvenle işlenemedi.";
    // The HTML parser.
    case RendererError::HtmlNodeLimit:
      return "Sayfa, işlenebilecek en fazla öğe sayısını aşıyor.";
    case RendererError::HtmlDepthLimit:
    case RendererError::StyleDepth:
      return kTooDeep;
    case RendererError::HtmlUnsupportedSyntax:
      // These parser sentences carry "%1", which sentence() fills with the position taken from the
      // line. For example, "NUL is not supported at byte 12" becomes "Sayfanın 12. baytında …".
      return "Sayfanın %1. baytında Kivo'nun desteklemediği bir HTML sözdizimi var.";
    case RendererError::HtmlUnsupportedElement:
      return "Sayfanın %1. baytında Kivo'nun desteklemediği bir HTML öğesi var.";
    case RendererError::HtmlInvalidCharacterReference:
      return "Sayfanın %1. baytında geçersiz ya da desteklenmeyen bir karakter başvurusu var.";
    case RendererError::HtmlUnexpectedClosingTag:
      return "Sayfanın %1. baytındaki kapanış etiketi, açık olan öğeyle eşleşmiyor.";
    case RendererError::HtmlUnclosedElement:
      return "Sayfanın %1. baytındaki öğe kapatılmamış.";
    case RendererError::HtmlUnexpectedEnd:
      return "Sayfanın HTML metni beklenmedik bir yerde bitiyor.";
    case RendererError::HtmlNul:
      return "Sayfanın %1. baytında desteklenmeyen bir NUL karakteri var.";
    case RendererError::HtmlTreeInvariant:
      // A broken tree invariant is counted with the internal faults named above, so the user sees
      // only the general sentence.
      return kGeneral;
    // The styles.
    case RendererError::CssTooLarge:
      return "Sayfanın stil sayfaları, işlenebilecek en büyük CSS boyutunu (64 KiB) aşıyor.";
    case RendererError::InlineCssTooLarge:
      return "Sayfadaki bir style özniteliği, işlenebilecek en büyük boyutu (8 KiB) aşıyor.";
    case RendererError::CssRuleLimit:
      return "Sayfanın CSS'i, işlenebilecek en fazla kural sayısını aşıyor.";
    case RendererError::CssDeclarationLimit:
      return "Sayfanın CSS'i, işlenebilecek en fazla bildirim sayısını aşıyor.";
    case RendererError::CssAtRuleDepth:
      return "Sayfanın CSS'indeki @ kuralları, işlenebilecek en fazla iç içe geçme derinliğini aşıyor.";
    case RendererError::CssNestingBudget:
      return "Sayfanın CSS'indeki ayraçlar, işlenebilecek en fazla iç içe geçme derinliğini aşıyor.";
    case RendererError::CssMatchingBudget:
      return "Sayfanın CSS seçicileri, eşleştirme için ayrılan işlem sınırını aşıyor.";
    case RendererError::CssNestedDeclarations:
      return "Sayfanın CSS'inde Kivo'nun desteklemediği iç içe kurallar var.";
    case RendererError::CssMissingOpenBrace:
      return "Sayfanın CSS'inde '{' ayracı eksik bir kural var.";
    case RendererError::CssMissingCloseBrace:
      return "Sayfanın CSS'inde '}' ile kapatılmamış bir kural var.";
    case RendererError::CssUnclosedComment:
      return "Sayfanın CSS'inde kapatılmamış bir yorum var.";
    case RendererError::CssUnbalancedDelimiters:
      return "Sayfanın CSS'inde açılışıyla eşleşmeyen bir kapanış ayracı var.";
    case RendererError::CssUnclosedConstruct:
      return "Sayfanın CSS'inde kapatılmamış bir ayraç ya da tırnak var.";
    // Malformed DOM or style-viewport input reaches the renderer only from Kivo itself, so these
    // kinds get the general sentence too.
    case RendererError::InvalidDom:
    case RendererError::InvalidStyleViewport:
      return kGeneral;
    // The layout.
    case RendererError::LayoutDepth:
    case RendererError::IntrinsicLayoutDepth:
      return kLayoutTooDeep;
    case RendererError::DocumentHeight:
      return "Sayfa, çizilebilecek en büyük yüksekliği aşıyor.";
    case RendererError::LinkTargetTooLong:
      return "Sayfadaki bir bağlantının adresi, işlenebilecek en büyük uzunluğu (4 KiB) aşıyor.";
    case RendererError::PaintCommandLimit:
      return "Sayfa, işlenebilecek en fazla çizim komutu sayısını aşıyor.";
    case RendererError::PaintDataBudget:
      return "Sayfa, çizim verisi için ayrılan en büyük boyutu aşıyor.";
    case RendererError::MeasurementLimit:
      return "Sayfa, ölçülebilecek en fazla metin parçası sayısını aşıyor.";
    // Kivo measures every width the renderer asks for; the renderer refuses
    // one beyond what a line can hold, which only a page's own text (one
    // enormous word) reaches.
    case RendererError::InvalidMeasurement:
      return "Sayfadaki bir metin, yerleştirilebilecek en büyük genişliği aşıyor.";
    case RendererError::FlexItemBudget:
      return "Sayfadaki bir esnek kutu (flex), işlenebilecek en fazla öğe sayısını aşıyor.";
    case RendererError::GridTrackBudget:
      return "Sayfadaki bir ızgara (grid), işlenebilecek en fazla satır ya da sütun sayısını aşıyor.";
    case RendererError::GridItemBudget:
      return "Sayfadaki bir ızgara (grid), işlenebilecek en fazla öğe sayısını aşıyor.";
    // These kinds, together with Unknown, report internal states rather than anything in the page,
    // so all of them fall to the general sentence.
    case RendererError::InvalidViewportWidth:
    case RendererError::MissingComputedStyle:
    case RendererError::MissingNode:
    case RendererError::MissingFlexItem:
    case RendererError::MissingIntrinsicNode:
    case RendererError::MissingGridItem:
    case RendererError::NonFiniteSceneNumber:
    case RendererError::Unknown:
      return kGeneral;
  }
  // Reached only for a value that matches none of the cases, such as an integer cast to
  // RendererError, so even that value gets a sentence.
  return kGeneral;
}

}  // namespace

QString sentence(QStringView line) {
  // The classifier reads bytes, not UTF-16, so the line is converted to UTF-8 first. `text` stays
  // alive for the whole call while the view into it is used.
  const QByteArray text = line.toUtf8();
  const kivo_wire::ClassifiedRendererError read =
      kivo_wire::classify_renderer_error(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  const QString sentence = QString::fromUtf8(sentenceOf(read.error));
  // The position is substituted only when the classifier captured one and the sentence has a slot
  // for it. In every other case the fixed sentence is returned unchanged, so sentences without
  // "%1" never go through QString::arg.
  if (read.byte.empty() || !sentence.contains(QLatin1String("%1"))) return sentence;
  // The captured position is passed as Latin-1 text. The tests show it as decimal digits, so "at
  // byte 2199" yields "Sayfanın 2199. baytında …".
  return sentence.arg(QLatin1String(read.byte.data(), static_cast<qsizetype>(read.byte.size())));
}

// These three are chosen by how the run ended (watchdog, signal, or exit without a document), so
// no error line is read for them.
QString timedOut() { return QStringLiteral("Sayfanın işlenmesi için ayrılan süre aşıldı."); }

QString crashed() { return QStringLiteral("Kivo motoru sayfayı işlerken beklenmedik biçimde kapandı."); }

QString unfinished() { return QStringLiteral("Kivo motoru, sayfayı işlemeyi bitirmeden kapandı."); }

}  // namespace RendererFailure
