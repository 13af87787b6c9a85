#include "loading/renderer_failure.h"

#include <gtest/gtest.h>

namespace {

// Every error line the renderer writes, as it writes it, and the sentence the
// page shows for it.
TEST(RendererFailureTest, EveryRefusalHasTheSentenceOfItsKind) {
  const struct {
    const char* line;
    const char* sentence;
  } cases[] = {
      // The HTML parser, which names the byte it stopped at.
      {"input byte limit exceeded at byte 1048576",
       "Sayfanın HTML metni, işlenebilecek en büyük boyutu (1 MiB) aşıyor."},
      {"node limit exceeded at byte 300053", "Sayfa, işlenebilecek en fazla öğe sayısını aşıyor."},
      {"element depth limit exceeded at byte 642",
       "Sayfadaki öğeler, işlenebilecek en fazla iç içe geçme derinliğini aşıyor."},
      {"syntax is outside the supported HTML subset at byte 2199",
       "Sayfanın 2199. baytında Kivo'nun desteklemediği bir HTML sözdizimi var."},
      {"element is outside the supported HTML subset at byte 7",
       "Sayfanın 7. baytında Kivo'nun desteklemediği bir HTML öğesi var."},
      {"invalid or unsupported character reference at byte 31",
       "Sayfanın 31. baytında geçersiz ya da desteklenmeyen bir karakter başvurusu var."},
      {"closing tag does not match the open element at byte 90",
       "Sayfanın 90. baytındaki kapanış etiketi, açık olan öğeyle eşleşmiyor."},
      {"element is not closed at byte 4", "Sayfanın 4. baytındaki öğe kapatılmamış."},
      {"unexpected end of input at byte 7", "Sayfanın HTML metni beklenmedik bir yerde bitiyor."},
      {"NUL is not supported at byte 12", "Sayfanın 12. baytında desteklenmeyen bir NUL karakteri var."},
      // The input.
      {"HTML input exceeds 1 MiB", "Sayfanın HTML metni, işlenebilecek en büyük boyutu (1 MiB) aşıyor."},
      {"HTML file exceeds 1 MiB", "Sayfanın HTML metni, işlenebilecek en büyük boyutu (1 MiB) aşıyor."},
      {"Invalid or oversized resource envelope",
       "Sayfanın HTML metni UTF-8 değil ya da sayfa, stil sayfaları ve görselleriyle birlikte işlenebilecek en "
       "büyük boyutu aşıyor."},
      // The styles.
      {"CSS exceeds 64 KiB", "Sayfanın stil sayfaları, işlenebilecek en büyük CSS boyutunu (64 KiB) aşıyor."},
      {"inline CSS exceeds 8 KiB", "Sayfadaki bir style özniteliği, işlenebilecek en büyük boyutu (8 KiB) aşıyor."},
      {"style depth exceeds 128", "Sayfadaki öğeler, işlenebilecek en fazla iç içe geçme derinliğini aşıyor."},
      {"CSS rule limit exceeded", "Sayfanın CSS'i, işlenebilecek en fazla kural sayısını aşıyor."},
      {"CSS declaration limit exceeded", "Sayfanın CSS'i, işlenebilecek en fazla bildirim sayısını aşıyor."},
      {"CSS at-rule depth exceeded",
       "Sayfanın CSS'indeki @ kuralları, işlenebilecek en fazla iç içe geçme derinliğini aşıyor."},
      {"CSS nesting budget exceeded",
       "Sayfanın CSS'indeki ayraçlar, işlenebilecek en fazla iç içe geçme derinliğini aşıyor."},
      {"CSS matching budget exceeded", "Sayfanın CSS seçicileri, eşleştirme için ayrılan işlem sınırını aşıyor."},
      {"nested CSS declarations are not supported", "Sayfanın CSS'inde Kivo'nun desteklemediği iç içe kurallar var."},
      {"CSS rule is missing '{'", "Sayfanın CSS'inde '{' ayracı eksik bir kural var."},
      {"CSS rule is missing '}'", "Sayfanın CSS'inde '}' ile kapatılmamış bir kural var."},
      {"unclosed CSS comment", "Sayfanın CSS'inde kapatılmamış bir yorum var."},
      {"unbalanced CSS delimiters", "Sayfanın CSS'inde açılışıyla eşleşmeyen bir kapanış ayracı var."},
      {"unclosed CSS construct", "Sayfanın CSS'inde kapatılmamış bir ayraç ya da tırnak var."},
      // The layout.
      {"layout depth limit exceeded", "Sayfanın yerleşimi, işlenebilecek en fazla iç içe geçme derinliğini aşıyor."},
      {"intrinsic layout depth limit exceeded",
       "Sayfanın yerleşimi, işlenebilecek en fazla iç içe geçme derinliğini aşıyor."},
      {"document height limit exceeded", "Sayfa, çizilebilecek en büyük yüksekliği aşıyor."},
      {"link target exceeds 4 KiB",
       "Sayfadaki bir bağlantının adresi, işlenebilecek en büyük uzunluğu (4 KiB) aşıyor."},
      {"paint command limit exceeded", "Sayfa, işlenebilecek en fazla çizim komutu sayısını aşıyor."},
      {"paint data budget exceeded", "Sayfa, çizim verisi için ayrılan en büyük boyutu aşıyor."},
      {"text measurement limit exceeded", "Sayfa, ölçülebilecek en fazla metin parçası sayısını aşıyor."},
      {"flex item budget exceeded", "Sayfadaki bir esnek kutu (flex), işlenebilecek en fazla öğe sayısını aşıyor."},
      {"grid track budget exceeded",
       "Sayfadaki bir ızgara (grid), işlenebilecek en fazla satır ya da sütun sayısını aşıyor."},
      {"grid item budget exceeded", "Sayfadaki bir ızgara (grid), işlenebilecek en fazla öğe sayısını aşıyor."},
      // The exchange with Kivo and the renderer's sandbox.
      {"failed to fill whole buffer", "Kivo motoruyla iletişim kesildi; sayfa işlenemedi."},
      {"failed to write whole buffer", "Kivo motoruyla iletişim kesildi; sayfa işlenemedi."},
      {"Broken pipe (os error 32)", "Kivo motoruyla iletişim kesildi; sayfa işlenemedi."},
      {"stream did not contain valid UTF-8", "Kivo motoruyla iletişim kesildi; sayfa işlenemedi."},
      {"incomplete measurement response", "Kivo motoruyla iletişim kesildi; sayfa işlenemedi."},
      {"invalid text measurement", "Kivo motoruyla iletişim kesildi; sayfa işlenemedi."},
      {"cannot enter the renderer sandbox: landlock_restrict_self: Operation not permitted (os error 1)",
       "Kivo motoru korumalı alanını kuramadığı için sayfa güvenle işlenemedi."},
      // Faults of Kivo's own and lines this build does not know.
      {"missing computed style", "Kivo motoru bu sayfayı işleyemedi."},
      {"internal document tree invariant violated at byte 0", "Kivo motoru bu sayfayı işleyemedi."},
      {"invalid style viewport", "Kivo motoru bu sayfayı işleyemedi."},
      {"", "Kivo motoru bu sayfayı işleyemedi."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RendererFailure::sentence(QString::fromUtf8(c.line)).toStdString(), c.sentence) << c.line;
  }
}

// The renderer ends its line with a line feed, and a line that only begins
// like a known one is not taken for it.
TEST(RendererFailureTest, OnlyTheWholeFirstLineCounts) {
  EXPECT_EQ(RendererFailure::sentence(u"NUL is not supported at byte 12\n").toStdString(),
            "Sayfanın 12. baytında desteklenmeyen bir NUL karakteri var.");
  EXPECT_EQ(RendererFailure::sentence(u"paint command limit exceeded\nmore").toStdString(),
            "Sayfa, işlenebilecek en fazla çizim komutu sayısını aşıyor.");
  EXPECT_EQ(RendererFailure::sentence(u"paint command limit exceeded soon").toStdString(),
            "Kivo motoru bu sayfayı işleyemedi.");
  EXPECT_EQ(RendererFailure::sentence(u"NUL is not supported at byte twelve").toStdString(),
            "Kivo motoru bu sayfayı işleyemedi.");
}

}  // namespace
