#include "base/display_text.h"

#include <QTextBoundaryFinder>

namespace DisplayText {

namespace {

// White space that ends a line or is a control of its own: a run holding
// one is shown as one space.
bool breaksLine(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Characters that are never shown: the controls that are not white space,
// and the marks, embeddings, overrides and isolates of the bidirectional
// algorithm.
bool hidden(char16_t c) {
  if (breaksLine(c)) return false;
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString oneLine(const QString& text, qsizetype limit) {
  QString shown;
  shown.reserve(text.size());
  // The white space seen since the last shown character, and whether it
  // breaks the line.
  QString run;
  bool broken = false;
  for (const QChar character : text) {
    const char16_t c = character.unicode();
    if (hidden(c)) continue;
    if (breaksLine(c) || character.isSpace()) {
      run.append(character);
      broken = broken || breaksLine(c);
      continue;
    }
    if (broken) {
      if (!shown.isEmpty()) shown.append(QLatin1Char(' '));
    } else {
      shown.append(run);
    }
    run.clear();
    broken = false;
    shown.append(character);
  }
  if (!broken) shown.append(run);
  if (limit < 0 || shown.size() <= limit) return shown;
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, shown);
  for (qsizetype count = 0; count < limit; ++count) {
    if (characters.toNextBoundary() < 0) return shown;
  }
  return shown.left(characters.position());
}

}  // namespace DisplayText
