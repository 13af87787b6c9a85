// What the user reads when the renderer gives no page: a Turkish sentence
// that names the limit or the input that stopped it. The renderer writes its
// own account as one English line on standard error ("node limit exceeded at
// byte 300053"); that line is kept for the console, and the page shows the
// sentence made from it here. The lines and their kinds are the renderer's
// own table (support/renderer_errors.h), which the renderer writes from.
#pragma once

#include <QString>
#include <QStringView>

namespace RendererFailure {

// The sentence for the renderer's error line `line` (its line feed may
// follow); a line the renderer's table does not hold gets the general
// sentence.
QString sentence(QStringView line);

// The sentence of a run that its watchdog ended.
QString timedOut();

// The sentence of a renderer that a signal ended.
QString crashed();

// The sentence of a run that ended without its document and without saying why.
QString unfinished();

}  // namespace RendererFailure
