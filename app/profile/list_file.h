// The file of one of the profile's lists ("history.json", "downloads.json")
// as its store uses it: read once at the store's start, kept aside when it is
// refused, and saved whole after changes, with the sentences the store shows
// about it. Every list goes through here, so each is kept the same way.
//
// Reading: an Owner first removes the temporary files that its saves left
// when the process ended before their rename, and the copies that a keeping
// aside left unfinished, beside the file and beside the file a link in its
// place leads to (ProfileFiles::removeUnfinishedSaves). A missing file gives
// an empty list. A file that is there but cannot be read is left alone: the
// list starts empty and the file is never replaced. An oversized or
// undecodable file gives an empty list too; an Owner moves it aside
// (ProfileFiles::keepAside), and when that fails it is not replaced either.
// A list kept elsewhere behind a symbolic link stays there: its file, when it
// holds at most the read limit, is copied aside into the link's folder
// (ProfileFiles::copyAside, complete before it gets its final name) and then
// replaced through the link by an empty list; one past the limit is neither
// read whole nor copied nor ever replaced, and the load says so, so the list
// lives in memory for the session. A ReadOnly list only reads. Saving writes
// the list's file text, cut to the read limit, in one atomic replace
// (ProfileFiles::write).
#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

#include "base/decoding_error.h"
#include "profile/json_text_writer.h"
#include "profile/profile_files.h"

class ListFile {
public:
  // The sentences a store shows about its file.
  struct Texts {
    QString unreadable;  // the file cannot be read; why (fileFailureText) and "." follow
    QString unusable;    // a refused file could not be kept aside; why and "." follow
    QString notSaved;    // a ReadOnly list; the reason and "." follow
    QString saveFailed;  // a save failed; why and "." follow
    QString leftOut;     // a save left the oldest %1 entries out
  };

  // Writes file text to a path; throws on failure.
  using Writer = std::function<void(const QByteArray& bytes, const QString& path)>;

  // The list file at `path` (empty: the list lives in memory only), read when
  // it holds at most `limit` bytes.
  ListFile(const QString& path, qint64 limit, ProfileFiles::Access access, Texts texts);

  // Where the list is saved; empty for a memory-only list.
  const QString& path() const { return m_path; }
  // True while changes reach the file: a list with a file that it may write.
  bool savesToFile() const { return !m_path.isEmpty() && m_writable; }
  // True for an Owner's list with a file, also one whose file is never
  // replaced: only it may remove the copies and leftovers beside the file.
  bool ownsFile() const { return !m_path.isEmpty() && m_access == ProfileFiles::Access::Owner; }
  // Why a ReadOnly list saves nothing, as its load ended its persistence
  // error; empty for an Owner's list.
  const QString& readOnlyReason() const { return m_readOnlyReason; }
  // Where the refused file of the load was moved or copied
  // ("<file>.bad-<time>"); nothing when no file was kept aside, or once it
  // is known to be gone.
  const std::optional<QString>& keptAside() const { return m_keptAside; }
  // Forgets where the refused file went, once it is gone.
  void forgetKeptAside() { m_keptAside.reset(); }

  // Reads the file and hands its text to `decode`, which takes the list from
  // it or throws DecodingError for a text it refuses (an oversized file is
  // refused without it). Returns the persistence error the load leaves: why
  // the file could not be read or kept aside (also that one past the limit
  // behind a link is left as it is), or, for a ReadOnly list, that it saves
  // nothing, ending with `readOnlyReason` (by default: another process owns
  // the profile).
  std::optional<QString> load(const std::function<void(const QByteArray& text)>& decode,
                              const QString& readOnlyReason);

  // Writes the file text that `encode` makes, which sets how many of the
  // oldest entries it left out, through `write`. Returns the persistence error
  // the save leaves: nothing after a full save, the left-out sentence, or the
  // failure. `failure`, when given, receives why the file was not written
  // (fileFailureText), or nothing after a write that succeeded. A failure
  // is also told on standard error, unless the save is `quiet` (a quit's
  // retry of a save whose failure was told). Touches nothing the load
  // changes, so a copy may save on a worker.
  std::optional<QString> save(const std::function<QByteArray(qsizetype& leftOut)>& encode,
                              const Writer& write = &ProfileFiles::write,
                              std::optional<QString>* failure = nullptr, bool quiet = false) const;

  // Decodes a list file's text with `decodeEntry`, which throws DecodingError
  // for an element the reader refuses; every element is decoded (and so
  // checked), the first `keep` are kept. Throws DecodingError.
  template <typename Entry, typename DecodeEntry>
  static QList<Entry> decode(const QByteArray& text, qsizetype keep, DecodeEntry decodeEntry) {
    QList<Entry> entries;
    ProfileFiles::decodeObjectArray(text, [&](const nlohmann::json& value) {
      Entry entry = decodeEntry(value);
      if (entries.size() < keep) entries.append(std::move(entry));
    });
    return entries;
  }

  // The file text of `entries`, at most `limit` bytes: each entry as
  // `encodeEntry` writes it, except those it refuses with DecodingError (the
  // reader would refuse the whole file), as many as fit, first ones first.
  // `leftOut`, when given, receives how many of the last ones did not fit.
  template <typename Entry, typename EncodeEntry>
  static QByteArray encode(const QList<Entry>& entries, qint64 limit, qsizetype* leftOut, EncodeEntry encodeEntry) {
    QList<QByteArray> elements;
    elements.reserve(entries.size());
    for (const Entry& entry : entries) {
      try {
        elements.append(encodeEntry(entry));
      } catch (const DecodingError&) {
        continue;  // never written: the reader would refuse the whole file
      }
    }
    qsizetype written = 0;
    QByteArray text = JsonTextWriter::arrayWithin(elements, limit, &written);
    if (leftOut) *leftOut = elements.size() - written;
    return text;
  }

  // The entries of a store that becomes its file's owner in place of another
  // process (a take-over), by id: each entry on disk as the file has it, but
  // for the ones the store removed since it read them at its start
  // (`readAtStart`: the ids it read then), and the store's own new entries,
  // as it holds them. Both lists run newest first by `moment` (a date of an
  // entry); each keeps its order, the newer head goes first (the store's own
  // at the same moment), and at most `limit` are kept. An entry the store
  // read at its start that the file no longer holds was removed by the owner.
  template <typename Entry, typename Moment>
  static QList<Entry> mergeTaken(const QList<Entry>& onDisk, const QList<Entry>& held,
                                 const QSet<QUuid>& readAtStart, Moment moment, qsizetype limit) {
    QSet<QUuid> heldIds;
    for (const Entry& entry : held) heldIds.insert(entry.id);
    QSet<QUuid> diskIds;
    QList<Entry> disk;
    for (const Entry& entry : onDisk) {
      if (readAtStart.contains(entry.id) && !heldIds.contains(entry.id)) continue;  // removed here
      if (diskIds.contains(entry.id)) continue;
      diskIds.insert(entry.id);
      disk.append(entry);
    }
    QList<Entry> own;
    for (const Entry& entry : held) {
      if (!readAtStart.contains(entry.id) && !diskIds.contains(entry.id)) own.append(entry);
    }
    QList<Entry> merged;
    qsizetype d = 0;
    qsizetype o = 0;
    while (merged.size() < limit && (d < disk.size() || o < own.size())) {
      const bool takeOwn = d == disk.size() || (o < own.size() && moment(own.at(o)) >= moment(disk.at(d)));
      merged.append(takeOwn ? own.at(o++) : disk.at(d++));
    }
    return merged;
  }

private:
  QString m_path;
  qint64 m_limit;
  ProfileFiles::Access m_access;
  bool m_writable;  // false once the file must not be replaced
  std::optional<QString> m_keptAside;
  QString m_readOnlyReason;
  Texts m_texts;
};
