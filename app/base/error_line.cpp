/*
 * Builds the whole prefixed line first, writes it to standard error in one call, then flushes.
 */
#include "base/error_line.h"

#include <QByteArray>

#include <cstdio>

namespace ErrorLine {

void write(const QString& text) {
  const QByteArray line = QByteArrayLiteral("Kivo: ") + text.toUtf8() + '\n';
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
  std::fflush(stderr);
}

}  // namespace ErrorLine
