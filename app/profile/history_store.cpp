#include "profile/history_store.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <utility>

#include "base/error_line.h"
#include "base/decoding_error.h"
#include "base/json_reader.h"
#include "network/network_transport.h"
#include "platform/file_failure_text.h"
#include "platform/regular_file.h"
#include "profile/json_text_writer.h"
#include "profile/list_file.h"

namespace {

const ListFile::Texts kTexts{
    QStringLiteral("Geçmiş dosyası okunamadı: "),
    QStringLiteral("Geçmiş dosyası kullanılamadı ve kenara alınamadı: "),
    QStringLiteral("Geçmiş bu oturumda kaydedilmiyor: "),
    QStringLiteral("Geçmiş dosyası güncellenemedi: "),
    QStringLiteral("Geçmiş dosyası boyut sınırına ulaştı; en eski %1 kayıt dosyaya yazılmadı."),
};

QByteArray encodeEntry(const HistoryEntry& entry) {
  JsonTextWriter writer;
  writer.beginObject();
  writer.key("id");
  writer.string(ProfileValues::uuidText(entry.id));
  writer.key("address");
  writer.string(entry.address);
  writer.key("title");
  writer.string(entry.title);
  writer.key("visitedAt");
  writer.number(entry.visitedAt);
  writer.endObject();
  return writer.bytes();
}

HistoryEntry decodeEntry(const nlohmann::json& value) {
  const JsonReader reader(value, "history entry");
  const std::optional<QUuid> id = ProfileValues::parseUuid(reader.string("id"));
  if (!id) throw DecodingError("history entry: member \"id\" is not a UUID");
  // A title is held to the length a recorded one has, as the page shows it.
  HistoryEntry entry{*id, reader.string("address"),
                     ProfileValues::firstCharacters(reader.string("title"), HistoryStore::kTitleLimit),
                     reader.number("visitedAt")};
  HistoryStore::validate(entry);
  return entry;
}

// True for a visit that a clear from `since` removes: one made since then,
// or every one for a clear from the distant past (also a visit that a file
// dated even earlier).
bool clearedFrom(const HistoryEntry& entry, double since) {
  return since <= ProfileValues::kDistantPast || entry.visitedAt >= since;
}

// Removes the visits a clear from `since` removes. Returns how many went.
qsizetype removeSince(QList<HistoryEntry>& entries, double since) {
  return entries.removeIf([&](const HistoryEntry& entry) { return clearedFrom(entry, since); });
}

}  // namespace

HistoryStore::HistoryStore(const QString& file, ProfileFiles::Access access, const QString& readOnlyReason,
                           StartRead start, QObject* parent)
    : QObject(parent),
      m_readOnlyReason(readOnlyReason.isEmpty() ? ProfileFiles::heldElsewhereReason() : readOnlyReason),
      m_keeper(ListFile(file, kFileLimit, access, kTexts), &HistoryStore::mergeTaken,
               {[this] { Q_EMIT entriesChanged(); }, [this] { Q_EMIT keptAsideChanged(); },
                [this](const std::optional<QString>& error) { setPersistenceError(error); }}) {
  if (file.isEmpty()) return;
  m_keeper.begin(
      this, std::move(start), [file, access, readOnlyReason] { return readFile(file, access, readOnlyReason); },
      [this](TakenFile read) { joinRead(std::move(read)); });
}

HistoryStore::TakenFile HistoryStore::readFile(const QString& file, ProfileFiles::Access access,
                                               const QString& readOnlyReason) {
  TakenFile taken{ListFile(file, kFileLimit, access, kTexts), std::nullopt, std::nullopt, false, {}};
  taken.error = taken.list.load([&taken](const QByteArray& text) { taken.entries = decode(text); }, readOnlyReason);
  return taken;
}

HistoryStore::TakenFile HistoryStore::readTakenFile(const QString& file) {
  return readFile(file, ProfileFiles::Access::Owner, {});
}

void HistoryStore::joinRead(TakenFile read) {
  // The changes made meanwhile are saved with what the file held.
  if (!m_keeper.joinRead(std::move(read), m_entries)) return;
  if (savesToFile()) {
    persist();
  } else if (m_keeper.list().ownsFile()) {
    bool cleared = false;
    {
      const std::lock_guard lock(m_clearedCopies->mutex);
      cleared = !m_clearedCopies->periods.isEmpty();
    }
    if (cleared) removeCopies();
  }
}

void HistoryStore::takeOver(TakenFile taken) {
  if (!m_keeper.takeOver(std::move(taken), m_entries)) return;
  // The copies of the clears made meanwhile go now, as the owner's clears
  // remove theirs: after the save, or at once when the file is never saved.
  const QList<ClearedPeriod> cleared = std::exchange(m_copiesToClearAtTakeOver, {});
  clearCopies(cleared);
  if (!cleared.isEmpty() && !savesToFile()) removeCopies();
  persist();
}

QList<HistoryEntry> HistoryStore::mergeTaken(const QList<HistoryEntry>& onDisk, const QList<HistoryEntry>& held,
                                             const QSet<QUuid>& readAtStart) {
  return ListFile::mergeTaken(onDisk, held, readAtStart, [](const HistoryEntry& entry) { return entry.visitedAt; },
                              kEntryLimit);
}

QByteArray HistoryStore::encode(const QList<HistoryEntry>& entries, qint64 limit, qsizetype* leftOut) {
  return ListFile::encode(entries, limit, leftOut, [](const HistoryEntry& entry) {
    validate(entry);
    return encodeEntry(entry);
  });
}

void HistoryStore::validate(const HistoryEntry& entry) {
  if (!ProfileValues::fitsUtf8(entry.address, kAddressLimit)) {
    throw DecodingError("history entry: member \"address\" is longer than 8192 bytes");
  }
  if (!ProfileValues::isValidDate(entry.visitedAt)) {
    throw DecodingError("history entry: member \"visitedAt\" is not a date between 1970 and 9999");
  }
}

QList<HistoryEntry> HistoryStore::decode(const QByteArray& text, qsizetype keep) {
  return ListFile::decode<HistoryEntry>(text, keep, decodeEntry);
}

QString HistoryStore::firstCharacters(const QString& text, qsizetype limit) {
  return ProfileValues::firstCharacters(text, limit);
}

void HistoryStore::record(const QString& address, const QString& title, qint64 revision) {
  // The load must have begun after the last removal or clear.
  if (revision != m_revision) return;
  // The address must be an allowed URL of bounded length; an overlong one
  // is refused before it is parsed.
  if (!ProfileValues::fitsUtf8(address, kAddressLimit)) return;
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid()) return;
  if (!NetworkTransport::isAllowed(url)) return;
  // Build the visit; a clock outside the dates a file may hold records
  // nothing, since the file could not be read back. The visit goes first,
  // and only the newest visits are kept.
  HistoryEntry visit{QUuid::createUuid(), address, firstCharacters(title, kTitleLimit), ProfileValues::now()};
  try {
    validate(visit);
  } catch (const DecodingError&) {
    return;
  }
  m_entries.prepend(std::move(visit));
  if (m_entries.size() > kEntryLimit) m_entries.resize(kEntryLimit);
  Q_EMIT entriesChanged();
  persist();
}

void HistoryStore::remove(const QUuid& id) {
  ++m_revision;
  const qsizetype removed = m_entries.removeIf([&](const HistoryEntry& entry) { return entry.id == id; });
  if (removed > 0) Q_EMIT entriesChanged();
  persist();
}

void HistoryStore::clear(double since) {
  ++m_revision;
  const bool all = since <= ProfileValues::kDistantPast;
  const qsizetype removed = removeSince(m_entries, since);
  if (removed > 0) Q_EMIT entriesChanged();
  // The file's visits, once read, lose what this clear removes. A file that
  // another process writes meanwhile loses the visits of the period made up
  // to now, once this store takes it over; a visit made later stays.
  const ListFile& list = m_keeper.list();
  const double from = all ? ProfileValues::kDistantPast : since;
  if (list.ownsFile() || list.path().isEmpty()) {
    m_keeper.cleared([since](const HistoryEntry& entry) { return clearedFrom(entry, since); }, false);
  } else {
    // The copies too lose only what was made up to now.
    const double until = ProfileValues::now();
    m_keeper.cleared(
        [since, until](const HistoryEntry& entry) { return clearedFrom(entry, since) && entry.visitedAt <= until; },
        true);
    m_copiesToClearAtTakeOver.append({from, until});
  }
  if (list.ownsFile()) {
    clearCopies({{from}});
    // The copy kept aside is forgotten only once the worker has removed it.
    if (!savesToFile() && !m_keeper.reading()) removeCopies();
  }
  persist();
}

HistoryStore::ClearReach HistoryStore::clearReach() const {
  if (file().isEmpty()) return ClearReach::MemoryOnly;
  if (!m_keeper.list().ownsFile()) return ClearReach::OtherProcess;
  return savesToFile() ? ClearReach::SavedFile : ClearReach::UnreadableFile;
}

HistoryStore::CopyDates HistoryStore::readCopyDates(const QString& copy, const CopyReader& read) {
  CopyDates dates;
  std::optional<QByteArray> text;
  try {
    text = read ? read(copy, kFileLimit + 1) : readRegularFile(copy, kFileLimit + 1);
  } catch (const SystemError&) {
    return dates;
  }
  if (!text) return dates;
  // Past the limit, only what lies within it is read, and the rest is unknown.
  const bool cut = text->size() > kFileLimit;
  if (cut) text->truncate(kFileLimit);
  bool dated = true;
  const bool whole = ProfileFiles::decodeReadableObjects(*text, [&](const nlohmann::json& visit) {
    const auto date = visit.find("visitedAt");
    if (date == visit.end() || !date->is_number()) {
      dated = false;
      return;
    }
    const double visitedAt = date->get<double>();
    if (!dates.earliest || visitedAt < *dates.earliest) dates.earliest = visitedAt;
    if (!dates.latest || visitedAt > *dates.latest) dates.latest = visitedAt;
  });
  dates.whole = whole && dated && !cut;
  if (const std::optional<FileVersion> version = fileVersion(copy)) {
    dates.changed = double(version->modified) / 1e9 - ProfileValues::kReferenceEpochOffset;
  }
  return dates;
}

std::optional<HistoryStore::CopyKept> HistoryStore::judge(const CopyDates& dates, const ClearedPeriod& period) {
  if (dates.earliest && *dates.earliest < period.since) return CopyKept::OtherVisits;
  // A clear that ended at `until` leaves what was made after it.
  if (dates.latest && *dates.latest > period.until) return CopyKept::OtherVisits;
  if (!dates.whole) {
    // A copy that last changed before such a clear of the distant past holds
    // nothing made after it, whatever cannot be read in it.
    const bool older = dates.changed && *dates.changed <= period.until;
    if (period.since <= ProfileValues::kDistantPast && older) return std::nullopt;
    return CopyKept::Unknown;
  }
  return std::nullopt;
}

std::optional<HistoryStore::CopyKept> HistoryStore::leftBy(const QString& copy, double since) {
  return judge(readCopyDates(copy, {}), {since});
}

QList<HistoryStore::KeptCopy> HistoryStore::copiesLeftBy(double since) const {
  return copiesLeftByReading(since)();
}

std::function<QList<HistoryStore::KeptCopy>()> HistoryStore::copiesLeftByReading(double since) const {
  if (file().isEmpty() || since <= ProfileValues::kDistantPast) return [] { return QList<KeptCopy>(); };
  return [file = file(), since, readCopies = m_readCopies, reader = m_copyReader] {
    QList<KeptCopy> kept;
    // Two readings at once read what they must each; the last one keeps what
    // it saw.
    QHash<QString, ReadCopy> known;
    {
      const std::lock_guard lock(readCopies->mutex);
      known = readCopies->files;
    }
    QHash<QString, ReadCopy> readNow;
    for (const QString& copy : ProfileFiles::keptAsideFiles(file)) {
      // A file kept aside never changes once it has its name; one read before
      // is read again only when another file has taken the name.
      const std::optional<FileVersion> version = fileVersion(copy);
      auto read = known.constFind(copy);
      if (!version || read == known.constEnd() || read->version != *version) {
        read = known.insert(copy, ReadCopy{version.value_or(FileVersion{}), readCopyDates(copy, reader)});
      }
      readNow.insert(copy, *read);
      if (const std::optional<CopyKept> why = judge(read->dates, {since})) {
        kept.append({QFileInfo(copy).fileName(), *why});
      }
    }
    // Files gone are forgotten.
    const std::lock_guard lock(readCopies->mutex);
    readCopies->files = std::move(readNow);
    return kept;
  };
}

void HistoryStore::clearCopies(const QList<ClearedPeriod>& periods) {
  if (periods.isEmpty()) return;
  const std::lock_guard lock(m_clearedCopies->mutex);
  QList<ClearedPeriod>& pending = m_clearedCopies->periods;
  for (const ClearedPeriod& period : periods) {
    // Of two clears with the same end before the next save runs, the earlier
    // start holds the copies of both.
    const auto open = std::find_if(pending.begin(), pending.end(),
                                   [&](const ClearedPeriod& other) { return other.until == period.until; });
    if (open != pending.end()) {
      open->since = std::min(open->since, period.since);
    } else {
      pending.append(period);
    }
  }
}

void HistoryStore::removeClearedCopies(const QString& path, ClearedCopies& cleared,
                                       const ProfileFiles::Remover& remove, ClearRemoval& removal) {
  QList<ClearedPeriod> periods;
  {
    const std::lock_guard lock(cleared.mutex);
    periods.swap(cleared.periods);
  }
  if (periods.isEmpty()) return;
  // A clear of the distant past with no end removes every copy; any other
  // removes those it leaves nothing of.
  const bool every = std::any_of(periods.cbegin(), periods.cend(), [](const ClearedPeriod& period) {
    return period.since <= ProfileValues::kDistantPast && period.until == ClearedPeriod::kNoEnd;
  });
  const auto clears = [&periods](const QString& copy) {
    const CopyDates dates = readCopyDates(copy, {});
    return std::any_of(periods.cbegin(), periods.cend(),
                       [&](const ClearedPeriod& period) { return !judge(dates, period); });
  };
  ProfileFiles::Removal done =
      ProfileFiles::removeCopies(path, every ? std::function<bool(const QString&)>() : clears, remove);
  const std::lock_guard lock(removal.mutex);
  // What an earlier run did and the main thread has not taken yet still
  // counts: what it removed is gone, and what it could not remove stays
  // unless this run removed it.
  if (removal.removal) {
    const ProfileFiles::Removal& earlier = *removal.removal;
    done.removed = earlier.removed + done.removed;
    for (const ProfileFiles::Removal::Failure& failed : earlier.failures) {
      const auto same = [&](const ProfileFiles::Removal::Failure& other) { return other.path == failed.path; };
      if (!done.removed.contains(failed.path) && std::none_of(done.failures.cbegin(), done.failures.cend(), same)) {
        done.failures.prepend(failed);
      }
    }
  }
  removal.removal = std::move(done);
}

void HistoryStore::persist(bool quiet) {
  // Nothing is saved before the file's visits have joined the list.
  if (!m_keeper.maySave()) return;
  // The worker gets its own copy of the list, the state to be saved.
  m_writer.save([entries = m_entries, list = m_keeper.list(), write = m_fileWriter, remove = m_fileRemover,
                 clearedCopies = m_clearedCopies, removal = m_clearRemoval, saved = m_keeper.outcome(), quiet]() {
    std::optional<QString> outcome = ListKeeper<HistoryEntry>::save(
        list, [&entries](qsizetype& leftOut) { return encode(entries, kFileLimit, &leftOut); }, write, *saved, quiet);
    // The copies go after the save, and also after a failed one: they hold
    // visits that the user asked to remove.
    removeClearedCopies(list.path(), *clearedCopies, remove, *removal);
    return outcome;
  });
}

void HistoryStore::removeCopies() {
  // The file is never saved, so the outcome stays the reason why.
  m_writer.save([path = m_keeper.list().path(), remove = m_fileRemover, clearedCopies = m_clearedCopies,
                 removal = m_clearRemoval, error = m_persistenceError]() {
    removeClearedCopies(path, *clearedCopies, remove, *removal);
    return error;
  });
}

void HistoryStore::takeOutcome(const std::optional<QString>& error) {
  setPersistenceError(error);
  std::optional<ProfileFiles::Removal> removal;
  {
    const std::lock_guard lock(m_clearRemoval->mutex);
    removal.swap(m_clearRemoval->removal);
  }
  if (!removal) return;
  if (keptAside()) {
    const QString kept = QFileInfo(*keptAside()).absoluteFilePath();
    const bool gone = std::any_of(removal->removed.cbegin(), removal->removed.cend(),
                                  [&](const QString& path) { return QFileInfo(path).absoluteFilePath() == kept; });
    if (gone) {
      m_keeper.list().forgetKeptAside();
      Q_EMIT keptAsideChanged();
    }
  }
  // Each copy that stays with cleared visits in it is named, on the page and
  // for whoever reads standard error.
  std::optional<QString> failure;
  for (const ProfileFiles::Removal::Failure& failed : removal->failures) {
    const QString sentence = QStringLiteral("Geçmiş silindi; ancak silinen ziyaretleri içerebilen bir kopyası "
                                            "kaldırılamadı: ") +
                             fileFailureText(failed.code, failed.path) + QLatin1Char('.');
    failure = failure ? *failure + QLatin1Char(' ') + sentence : sentence;
  }
  if (failure) ErrorLine::write(*failure);
  if (failure == m_clearFailure) return;
  m_clearFailure = failure;
  Q_EMIT clearFailureChanged();
}

void HistoryStore::finishReading() {
  m_keeper.finishReading();
}

void HistoryStore::flush() {
  m_keeper.finishReading();
  m_writer.flush();
}

SavesEnd HistoryStore::finishSaves(BackgroundWriter::Deadline deadline) {
  if (!m_keeper.finishReadingBy(deadline)) return SavesEnd::stillRunning();
  return m_keeper.finishSaves(m_writer, deadline, [this] { persist(true); });
}

void HistoryStore::setPersistenceError(const std::optional<QString>& error) {
  if (error == m_persistenceError) return;
  m_persistenceError = error;
  Q_EMIT persistenceErrorChanged();
}
