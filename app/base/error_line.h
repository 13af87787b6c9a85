// The lines Kivo writes on standard error for the user running it from a
// terminal or a session log: each one line, behind "Kivo: ".
#pragma once

#include <QString>

namespace ErrorLine {

// Writes "Kivo: ", `text` in UTF-8 and a line break on standard error, and
// flushes it, so that a line written just before the process ends is kept.
void write(const QString& text);

}  // namespace ErrorLine
