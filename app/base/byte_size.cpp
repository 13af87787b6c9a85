/*
 * Formats byte counts in Turkish with one shared scaler, dividing by 1,000 for file sizes or by
 * 1,024 for memory sizes.
 */
#include "base/byte_size.h"

#include <QLocale>
#include <QStringList>

namespace ByteSize {

namespace {

QString scaled(qint64 bytes, double unit) {
  static const QStringList units{QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB"),
                                 QStringLiteral("TB")};
  if (bytes < unit) return QStringLiteral("%1 bayt").arg(bytes);
  double value = double(bytes);
  qsizetype index = -1;
  // Divides until the value is below one unit or TB is reached. For example, 15,000,000 bytes in
  // units of 1,024 give 14,648 and then 14.3, index 1, shown as "14 MB".
  while (value >= unit && index + 1 < units.size()) {
    value /= unit;
    ++index;
  }
  const int decimals = value < 10 ? 1 : 0;
  return QLocale(QLocale::Turkish, QLocale::Turkey).toString(value, 'f', decimals) + QLatin1Char(' ') +
         units.at(index);
}

}  // namespace

QString file(qint64 bytes) { return scaled(bytes, 1000); }

QString memory(qint64 bytes) { return scaled(bytes, 1024); }

}  // namespace ByteSize
