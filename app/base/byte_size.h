// A byte count as Kivo writes it wherever it shows one (the downloads, the
// settings, the file panels' size column): in Turkish, whatever the system's
// locale, with a decimal comma, a thousands point and one decimal below ten
// ("4,9 KB", "15 MB"), and whole bytes below one unit ("3 bayt").
#pragma once

#include <QString>

namespace ByteSize {

// In units of 1,000: the size of a file.
QString file(qint64 bytes);
// In units of 1,024: the size of something in memory.
QString memory(qint64 bytes);

}  // namespace ByteSize
