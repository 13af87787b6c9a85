// The quit suite, run inside the first window: while the window's page is
// being rendered, the user quits, by Ctrl+Q or by closing the last window.
// The suite only brings the quit about; what it is for comes after it, when
// the program ends by itself with status 0 and leaves no renderer behind
// (tools/quit-loop runs it and checks both).
#pragma once

#include <QString>

#include "selftests/suite_task.h"

class BrowserModel;
class BrowserWindow;

// Opens the local HTML file `page` (one that takes a while to render), waits
// until its renderer runs and then quits; by closing `window` when
// `byClosing`, by Ctrl+Q otherwise. Throws SmokeFailure when no render can be
// caught running or the key is not delivered.
SuiteTask runQuitTests(BrowserModel& model, BrowserWindow& window, QString page, bool byClosing);
