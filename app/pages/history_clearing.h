// The question asked before deleting the browsing history, by the history
// page (for the period it shows) and by the settings page (for the whole
// history): its texts, which say what a clear can reach of the saved
// history, and the clear it runs once confirmed. Main thread.
#pragma once

#include <QList>
#include <QString>

#include "profile/history_store.h"

class BrowserModel;

namespace HistoryClearing {
// Asks, as a sheet of the model's window, before deleting its browsing
// history: the whole history (hours 0) or the visits of the last `hours`
// hours, counted back from the moment of confirmation. The texts say what the
// clear can reach of the saved history (HistoryStore::clearReach), and which
// files kept aside a clear of those hours leaves, and why
// (HistoryStore::copiesLeftByReading). Those files are read on a worker: for a
// period the question shows once they are read, the whole history's at once.
// Shows nothing when the model (or by then its window) has gone.
void ask(BrowserModel& model, int hours = 0, const QString& title = QStringLiteral("Tüm zamanlar"));

// The texts of the question for the period `title` of `hours` hours, when the
// clear reaches `reach`; `readOnlyReason` says why a ReadOnly history is not
// saved (HistoryStore::readOnlyReason), and `copiesLeft` are the files kept
// aside that the clear leaves, each named with why and with the period that
// removes it. `atTakeOver`: the profile waits for the process that holds it
// to let it go (BrowsingProfile::takeover), and the clear then reaches the
// file too (HistoryStore::clear).
QString message(const QString& title, HistoryStore::ClearReach reach, bool atTakeOver = false);
QString detail(int hours, HistoryStore::ClearReach reach, const QString& readOnlyReason = {},
               const QList<HistoryStore::KeptCopy>& copiesLeft = {}, bool atTakeOver = false);
// The confirming button's text.
QString confirmLabel(HistoryStore::ClearReach reach, bool atTakeOver = false);
}  // namespace HistoryClearing
