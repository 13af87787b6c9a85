// How the chrome shows a text that comes from elsewhere (a page's title, the
// name of another program) wherever it has room for one line: the window's
// title, a tab, the tabs menu, a history row, a notice, a line on standard
// error. The text itself is kept as given; only what is shown changes.
#pragma once

#include <QString>

namespace DisplayText {

// `text` on one line: a run of white space that holds a line break or another
// white-space control (line feed, carriage return, tab, vertical tab, form
// feed, U+0085, U+2028, U+2029) is shown as one space, and dropped at either
// end; every other control character (C0, DEL, C1) and every mark that sets
// the direction of what follows (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069) is not shown, so that no text can turn around the words
// the chrome puts after it. Other white space stays as it is. With a
// `limit` of 0 or more, only the first `limit` user-perceived characters
// (grapheme clusters) of what is shown.
QString oneLine(const QString& text, qsizetype limit = -1);

}  // namespace DisplayText
