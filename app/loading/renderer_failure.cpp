#include "loading/renderer_failure.h"

#include <QLatin1String>
#include <QRegularExpression>

namespace RendererFailure {

namespace {

// One of the renderer's error texts and the sentence the user reads for it.
// A sentence with "%1" names the byte the parser stopped at.
struct Kind {
  QLatin1String text;
  const char* sentence;
};

const char* const kHtmlTooLarge = "Sayfanın HTML metni, işlenebilecek en büyük boyutu (1 MiB) aşıyor.";
const char* const kTooDeep = "Sayfadaki öğeler, işlenebilecek en fazla iç içe geçme derinliğini aşıyor.";
const char* const kLayoutTooDeep = "Sayfanın yerleşimi, işlenebilecek en fazla iç içe geçme derinliğini aşıyor.";
const char* const kGeneral = "Kivo motoru bu sayfayı işleyemedi.";
const char* const kLinkBroken = "Kivo motoruyla iletişim kesildi; sayfa işlenemedi.";

// The HTML parser's refusals, which end in " at byte N".
const Kind kParserKinds[] = {
    {QLatin1String("input byte limit exceeded"), kHtmlTooLarge},
    {QLatin1String("node limit exceeded"), "Sayfa, işlenebilecek en fazla öğe sayısını aşıyor."},
    {QLatin1String("element depth limit exceeded"), kTooDeep},
    {QLatin1String("syntax is outside the supported HTML subset"),
     "Sayfanın %1. baytında Kivo'nun desteklemediği bir HTML sözdizimi var."},
    {QLatin1String("element is outside the supported HTML subset"),
     "Sayfanın %1. baytında Kivo'nun desteklemediği bir HTML öğesi var."},
    {QLatin1String("invalid or unsupported character reference"),
     "Sayfanın %1. baytında geçersiz ya da desteklenmeyen bir karakter başvurusu var."},
    {QLatin1String("closing tag does not match the open element"),
     "Sayfanın %1. baytındaki kapanış etiketi, açık olan öğeyle eşleşmiyor."},
    {QLatin1String("element is not closed"), "Sayfanın %1. baytındaki öğe kapatılmamış."},
    {QLatin1String("unexpected end of input"), "Sayfanın HTML metni beklenmedik bir yerde bitiyor."},
    {QLatin1String("NUL is not supported"), "Sayfanın %1. baytında desteklenmeyen bir NUL karakteri var."},
};

// The other stages' refusals: the input's reading, the styles, the layout.
// Texts that only a fault of Kivo's own can cause (a missing node, a bad
// argument) are left to the general sentence.
const Kind kOtherKinds[] = {
    {QLatin1String("HTML input exceeds 1 MiB"), kHtmlTooLarge},
    {QLatin1String("HTML file exceeds 1 MiB"), kHtmlTooLarge},
    {QLatin1String("Invalid or oversized resource envelope"),
     "Sayfanın HTML metni UTF-8 değil ya da sayfa, stil sayfaları ve görselleriyle birlikte işlenebilecek en "
     "büyük boyutu aşıyor."},
    {QLatin1String("CSS exceeds 64 KiB"),
     "Sayfanın stil sayfaları, işlenebilecek en büyük CSS boyutunu (64 KiB) aşıyor."},
    {QLatin1String("inline CSS exceeds 8 KiB"),
     "Sayfadaki bir style özniteliği, işlenebilecek en büyük boyutu (8 KiB) aşıyor."},
    {QLatin1String("style depth exceeds 128"), kTooDeep},
    {QLatin1String("CSS rule limit exceeded"), "Sayfanın CSS'i, işlenebilecek en fazla kural sayısını aşıyor."},
    {QLatin1String("CSS declaration limit exceeded"),
     "Sayfanın CSS'i, işlenebilecek en fazla bildirim sayısını aşıyor."},
    {QLatin1String("CSS at-rule depth exceeded"),
     "Sayfanın CSS'indeki @ kuralları, işlenebilecek en fazla iç içe geçme derinliğini aşıyor."},
    {QLatin1String("CSS nesting budget exceeded"),
     "Sayfanın CSS'indeki ayraçlar, işlenebilecek en fazla iç içe geçme derinliğini aşıyor."},
    {QLatin1String("CSS matching budget exceeded"),
     "Sayfanın CSS seçicileri, eşleştirme için ayrılan işlem sınırını aşıyor."},
    {QLatin1String("nested CSS declarations are not supported"),
     "Sayfanın CSS'inde Kivo'nun desteklemediği iç içe kurallar var."},
    {QLatin1String("CSS rule is missing '{'"), "Sayfanın CSS'inde '{' ayracı eksik bir kural var."},
    {QLatin1String("CSS rule is missing '}'"), "Sayfanın CSS'inde '}' ile kapatılmamış bir kural var."},
    {QLatin1String("unclosed CSS comment"), "Sayfanın CSS'inde kapatılmamış bir yorum var."},
    {QLatin1String("unbalanced CSS delimiters"), "Sayfanın CSS'inde açılışıyla eşleşmeyen bir kapanış ayracı var."},
    {QLatin1String("unclosed CSS construct"), "Sayfanın CSS'inde kapatılmamış bir ayraç ya da tırnak var."},
    {QLatin1String("layout depth limit exceeded"), kLayoutTooDeep},
    {QLatin1String("intrinsic layout depth limit exceeded"), kLayoutTooDeep},
    {QLatin1String("document height limit exceeded"), "Sayfa, çizilebilecek en büyük yüksekliği aşıyor."},
    {QLatin1String("link target exceeds 4 KiB"),
     "Sayfadaki bir bağlantının adresi, işlenebilecek en büyük uzunluğu (4 KiB) aşıyor."},
    {QLatin1String("paint command limit exceeded"), "Sayfa, işlenebilecek en fazla çizim komutu sayısını aşıyor."},
    {QLatin1String("paint data budget exceeded"), "Sayfa, çizim verisi için ayrılan en büyük boyutu aşıyor."},
    {QLatin1String("text measurement limit exceeded"),
     "Sayfa, ölçülebilecek en fazla metin parçası sayısını aşıyor."},
    {QLatin1String("flex item budget exceeded"),
     "Sayfadaki bir esnek kutu (flex), işlenebilecek en fazla öğe sayısını aşıyor."},
    {QLatin1String("grid track budget exceeded"),
     "Sayfadaki bir ızgara (grid), işlenebilecek en fazla satır ya da sütun sayısını aşıyor."},
    {QLatin1String("grid item budget exceeded"),
     "Sayfadaki bir ızgara (grid), işlenebilecek en fazla öğe sayısını aşıyor."},
    // The exchange with Kivo broke off: its input ended early, a write
    // failed, or a text width came back unreadable.
    {QLatin1String("failed to fill whole buffer"), kLinkBroken},
    {QLatin1String("failed to write whole buffer"), kLinkBroken},
    {QLatin1String("stream did not contain valid UTF-8"), kLinkBroken},
    {QLatin1String("incomplete measurement response"), kLinkBroken},
    {QLatin1String("invalid text measurement"), kLinkBroken},
};

}  // namespace

QString sentence(QStringView line) {
  const qsizetype end = line.indexOf(QLatin1Char('\n'));
  if (end >= 0) line = line.left(end);
  // 1. A parser refusal, with the byte it stopped at.
  static const QRegularExpression atByte(QStringLiteral("^(.*) at byte (\\d+)$"));
  const QRegularExpressionMatch parsed = atByte.match(line);
  if (parsed.hasMatch()) {
    for (const Kind& kind : kParserKinds) {
      if (parsed.capturedView(1) == kind.text) {
        const QString text = QString::fromUtf8(kind.sentence);
        return text.contains(QLatin1String("%1")) ? text.arg(parsed.capturedView(2)) : text;
      }
    }
  }
  // 2. Any other stage's refusal.
  for (const Kind& kind : kOtherKinds) {
    if (line == kind.text) return QString::fromUtf8(kind.sentence);
  }
  // 3. The sandbox, and the system's own errors on the renderer's streams
  // ("Broken pipe (os error 32)").
  if (line.startsWith(QLatin1String("cannot enter the renderer sandbox"))) {
    return QStringLiteral("Kivo motoru korumalı alanını kuramadığı için sayfa güvenle işlenemedi.");
  }
  static const QRegularExpression systemError(QStringLiteral(" \\(os error \\d+\\)$"));
  if (systemError.match(line).hasMatch()) return QString::fromUtf8(kLinkBroken);
  return QString::fromUtf8(kGeneral);
}

QString timedOut() { return QStringLiteral("Sayfanın işlenmesi için ayrılan süre aşıldı."); }

QString crashed() { return QStringLiteral("Kivo motoru sayfayı işlerken beklenmedik biçimde kapandı."); }

QString unfinished() { return QStringLiteral("Kivo motoru, sayfayı işlemeyi bitirmeden kapandı."); }

}  // namespace RendererFailure
