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

// Opens the local HTML file `page`, waits until its renderer runs and then
// quits; by closing `window` when `byClosing`, by Ctrl+Q otherwise. Any page
// will do: one whose render ends before the suite sees it, again and again,
// is opened instead as a copy lengthened with generated paragraphs (in a
// temporary folder, removed when the suite ends), whose render lasts. Throws
// SmokeFailure when the page cannot be read or opened, when no render can be
// caught running even so, or when the key is not delivered.
SuiteTask runQuitTests(BrowserModel& model, BrowserWindow& window, QString page, bool byClosing);
