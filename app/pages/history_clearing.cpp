/*
 * Builds the texts of the question asked before a history clear, and runs the clear once it is
 * confirmed. message, detail and confirmLabel each choose their wording from the history store's
 * ClearReach and from whether the profile still waits to take over from another process. ask reads
 * those inputs from the model when the question shows and passes them to KivoDialog::show, with
 * the clear as the confirming action. For a period, the copies kept aside are first read on a
 * BackgroundWork worker and the result is posted back to the main thread before the question
 * shows. For the whole history the question shows at once and names no copies.
 */
#include "pages/history_clearing.h"

#include <QPointer>

#include <functional>

#include "kit/kivo_dialog.h"
#include "kit/preferences_theme.h"
#include "model/background_work.h"
#include "model/browser_model.h"
#include "profile/browsing_profile.h"
#include "profile/profile_files.h"
#include "profile/profile_takeover.h"
#include "profile/profile_values.h"

namespace HistoryClearing {

// The sentence always starts with the title and the fixed subject, and only its ending varies by
// reach. OtherProcess splits on atTakeOver: with a takeover pending, the windows lose the visits
// now and the file loses them later; without one, only the windows lose them. SavedFile and
// MemoryOnly share the plain ending that marks the clear as final.
QString message(const QString& title, HistoryStore::ClearReach reach, bool atTakeOver) {
  const QString removed =
      title + QStringLiteral(" dönemindeki ziyaret kayıtları ve bunlardan oluşan başlangıç kısayolları ");
  switch (reach) {
    case HistoryStore::ClearReach::OtherProcess:
      if (atTakeOver) {
        return removed + QStringLiteral("bu pencerelerden hemen, geçmiş dosyasından ise diğer süreç profili "
                                        "bıraktığında kaldırılacak.");
      }
      // Nothing this process does is final: the saved visits come back.
      return removed + QStringLiteral("yalnızca bu pencerelerden kaldırılacak.");
    // Unlike OtherProcess without a takeover, this ending still marks the clear as final, although
    // the file itself is left as it is.
    case HistoryStore::ClearReach::UnreadableFile:
      return removed + QStringLiteral("bu pencerelerden kaldırılacak. Bu işlem geri alınamaz.");
    case HistoryStore::ClearReach::SavedFile:
    case HistoryStore::ClearReach::MemoryOnly:
      break;
  }
  return removed + QStringLiteral("kaldırılacak. Bu işlem geri alınamaz.");
}

// Starts from the kept sentence, which is chosen by hours. A period (hours not 0) keeps other
// periods' visits. The whole history (hours 0) also empties the back/forward and closed-tab lists.
// One sentence per copy left is appended to it. OtherProcess and UnreadableFile then put a prefix
// in front, while SavedFile and MemoryOnly return the kept text alone. For example, hours 1 with
// SavedFile and one copy holding older visits gives the period sentence followed by that copy's
// sentence.
QString detail(int hours, HistoryStore::ClearReach reach, const QString& readOnlyReason,
               const QList<HistoryStore::KeptCopy>& copiesLeft, bool atTakeOver) {
  QString kept =
      hours != 0 ? QStringLiteral("Diğer dönemlerdeki ziyaretler ve açık sayfalar korunur.")
                 : QStringLiteral("Geri/ileri ve kapatılan sekme listeleri de temizlenir. Açık sayfalar kapanmaz; "
                                  "indirilen dosyalar silinmez.");
  // A copy kept aside from the file is removed by a clear of a period only
  // when every visit in it lies within the period.
  for (const HistoryStore::KeptCopy& copy : copiesLeft) {
    // Every value of why other than OtherVisits gets the unknown-dates wording: a copy that could
    // not be fully read is left because its visits' dates are unknown.
    const QString why = copy.why == HistoryStore::CopyKept::OtherVisits
                            ? QStringLiteral(" dosyası bu dönemden önceki ziyaretleri içerdiği için silinmez")
                            : QStringLiteral(" dosyası tam okunamadığından içindeki ziyaretlerin tarihleri "
                                             "bilinmiyor; bu yüzden silinmez");
    kept += QStringLiteral(" Kenara alınan ") + copy.fileName + why +
            QStringLiteral(", onu yalnızca “Tüm zamanlar” siler.");
  }
  switch (reach) {
    case HistoryStore::ClearReach::OtherProcess: {
      // An empty readOnlyReason falls back to ProfileFiles::heldElsewhereReason(). The tests
      // expect that default wherever no reason is passed.
      const QString reason = readOnlyReason.isEmpty() ? ProfileFiles::heldElsewhereReason() : readOnlyReason;
      // The file loses the period's visits only if this process is still
      // there when the other lets the profile go.
      if (atTakeOver) {
        return QStringLiteral("Kayıtlı geçmiş şimdilik buradan silinemez: ") + reason +
               QStringLiteral(". Diğer süreç profili bıraktığında bu dönemin şimdiye kadarki ziyaretleri geçmiş "
                              "dosyasından ve kenara alınan kopyalarından da silinir; bu Kivo ondan önce kapanırsa "
                              "ziyaretler dosyada kalır ve Kivo yeniden açıldığında geri gelir. ") +
               kept;
      }
      return QStringLiteral("Kayıtlı geçmiş buradan silinemez: ") + reason +
             QStringLiteral(". Ziyaretler geçmiş dosyasında kalır ve Kivo yeniden açıldığında geri gelir. ") + kept;
    }
    case HistoryStore::ClearReach::UnreadableFile:
      return QStringLiteral("Geçmiş dosyası okunamadığı için olduğu gibi bırakılır; içindeki ziyaretler silinmez. ") +
             kept;
    case HistoryStore::ClearReach::SavedFile:
    case HistoryStore::ClearReach::MemoryOnly:
      break;
  }
  return kept;
}

// Only two reaches change the button. OtherProcess without a pending takeover says only these
// windows are cleared, and UnreadableFile says the file is not touched. Every other case,
// including OtherProcess with a takeover pending, gets the default label.
QString confirmLabel(HistoryStore::ClearReach reach, bool atTakeOver) {
  switch (reach) {
    case HistoryStore::ClearReach::OtherProcess:
      if (atTakeOver) break;  // the file loses them too, later
      return QStringLiteral("Yalnızca bu pencerelerden sil");
    case HistoryStore::ClearReach::UnreadableFile:
      return QStringLiteral("Dosyaya dokunmadan sil");
    case HistoryStore::ClearReach::SavedFile:
    case HistoryStore::ClearReach::MemoryOnly:
      break;
  }
  return QStringLiteral("Geçmişi sil");
}

// The action captures a QPointer, not the reference, so a confirmation that comes after the model
// is destroyed does nothing. A period becomes a cutoff of now minus hours × 3600 seconds. For
// example, 24 hours gives now − 86400, and history().clear(since) is given that cutoff. Hours 0
// goes through BrowserModel::clearHistory instead.
void ask(BrowserModel& model, int hours, const QString& title) {
  const QPointer<BrowserModel> target(&model);
  auto action = [target, hours] {
    if (!target) return;
    if (hours != 0) {
      // The cutoff is taken when the action runs, that is at confirmation, so the time spent
      // reading copies or deciding moves the period forward.
      double since = ProfileValues::now() - double(hours) * 3600.0;
      target->profile()->history().clear(since);
    } else {
      target->clearHistory();
    }
  };
  // The question names the copies a clear of the period leaves, which means
  // reading them (up to three files of 8 MiB): that happens on a worker, and
  // the question shows once they are read.
  const auto show = [target, hours, title, action](const QList<HistoryStore::KeptCopy>& copiesLeft) {
    if (!target) return;
    // With no browser window the parent passed is null. The test without a window expects no sheet
    // to appear.
    QWidget* window = target->browserWindow() ? target->browserWindow()->dialogParent() : nullptr;
    const HistoryStore& history = target->profile()->history();
    // The reach and the takeover state are read when the question shows, after any worker read,
    // not when ask was called.
    const HistoryStore::ClearReach reach = history.clearReach();
    const ProfileTakeover* takeover = target->profile()->takeover();
    // atTakeOver holds only while a takeover object exists and has not yet taken over.
    const bool atTakeOver = takeover && !takeover->tookOverAlready();
    KivoDialog::show(window, PreferencesTheme::of(target->preferences()), QStringLiteral("Geçmiş silinsin mi?"),
                     message(title, reach, atTakeOver),
                     // A clear that never reaches the file leaves its copies as they are.
                     detail(hours, reach, history.readOnlyReason(),
                            reach == HistoryStore::ClearReach::OtherProcess && !atTakeOver
                                ? QList<HistoryStore::KeptCopy>()
                                : copiesLeft,
                            atTakeOver),
                     confirmLabel(reach, atTakeOver), true, QStringLiteral("Vazgeç"), action);
  };
  // The whole-history question shows at once with no copies named, because that clear is not the
  // one whose kept copies are named.
  if (hours == 0) {
    show({});
    return;
  }
  // copiesLeftByReading is called here on the main thread with its own cutoff from the current
  // time, and only the function it returns runs on the worker. This cutoff is separate from the
  // one the action computes at confirmation.
  const std::function<QList<HistoryStore::KeptCopy>()> reading =
      model.profile()->history().copiesLeftByReading(ProfileValues::now() - double(hours) * 3600.0);
  BackgroundWork::run(
      [reading, show] {
        QList<HistoryStore::KeptCopy> copiesLeft = reading();
        // The list is moved into the posted lambda. show then runs on the main thread and rechecks
        // the QPointer, because the model may have gone while the worker read.
        BackgroundWork::postToMain([show, copiesLeft = std::move(copiesLeft)] { show(copiesLeft); });
      },
      QStringLiteral("geçmişin kenara alınan kopyalarının okunması"));
}

}  // namespace HistoryClearing
