#include "profile/list_file.h"

#include <QFileInfo>

#include <exception>
#include <utility>

#include "platform/file_failure_text.h"
#include "platform/private_file.h"
#include "platform/user_folders.h"

namespace {

// What standard error calls the failures of a list file.
constexpr const char* kConsoleContext = "Kivo profile file";

}  // namespace

ListFile::ListFile(const QString& path, qint64 limit, ProfileFiles::Access access, Texts texts)
    : m_path(path),
      m_limit(limit),
      m_access(access),
      m_writable(access == ProfileFiles::Access::Owner),
      m_texts(std::move(texts)) {}

std::optional<QString> ListFile::load(const std::function<void(const QByteArray& text)>& decode,
                                      const QString& readOnlyReason) {
  if (m_path.isEmpty()) return std::nullopt;
  // A save that never finished left its temporary file with the list it was
  // writing; only the owner knows that no save of its own is running.
  if (m_access == ProfileFiles::Access::Owner) ProfileFiles::removeUnfinishedSaves(m_path);
  const ProfileFiles::ReadResult read = ProfileFiles::read(m_path, m_limit);
  bool refused = read.kind == ProfileFiles::ReadResult::Kind::Oversized;
  switch (read.kind) {
    case ProfileFiles::ReadResult::Kind::Missing:
    case ProfileFiles::ReadResult::Kind::Oversized:
      break;
    case ProfileFiles::ReadResult::Kind::Unreadable:
      m_writable = false;
      return m_texts.unreadable + fileFailureText(read.code, m_path) + QLatin1Char('.');
    case ProfileFiles::ReadResult::Kind::Read:
      try {
        decode(read.bytes);
      } catch (const DecodingError&) {
        refused = true;
      }
      break;
  }
  // A refused file is kept aside by its owner; when that fails, it is not
  // replaced either. A link in the file's place is the user's way of keeping
  // the list elsewhere, so it stays: the file it leads to is copied aside and
  // starts over as an empty list. A file past the limit behind a link is not
  // copied at all (copying costs what the file's size does, and the copy
  // would be past every limit too): it stays as it is, never replaced.
  if (refused && m_writable) {
    const bool linked = QFileInfo(m_path).isSymLink();
    if (linked && read.kind == ProfileFiles::ReadResult::Kind::Oversized) {
      m_writable = false;
      return m_texts.unusable + QStringLiteral("dosya boyut sınırını aşıyor; olduğu gibi bırakıldı ve bu oturumdaki "
                                               "değişiklikler ona yazılmıyor (") +
             UserFolders::shownPath(m_path) + QStringLiteral(").");
    }
    try {
      m_keptAside = linked ? ProfileFiles::copyAside(m_path, m_limit) : ProfileFiles::keepAside(m_path);
    } catch (const std::exception& error) {
      m_writable = false;
      return m_texts.unusable + fileFailureText(error, m_path, kConsoleContext) + QLatin1Char('.');
    }
    if (linked) {
      // The copy holds what the file held, so a later save may still replace
      // it when this one fails.
      if (std::optional<QString> failed = save([](qsizetype&) { return QByteArray("[]"); })) return failed;
    }
  }
  if (m_access == ProfileFiles::Access::ReadOnly) {
    m_readOnlyReason = readOnlyReason.isEmpty() ? ProfileFiles::heldElsewhereReason() : readOnlyReason;
    return m_texts.notSaved + m_readOnlyReason + QLatin1Char('.');
  }
  return std::nullopt;
}

std::optional<QString> ListFile::save(const std::function<QByteArray(qsizetype& leftOut)>& encode,
                                      const Writer& write, std::optional<QString>* failure, bool quiet) const {
  if (failure) failure->reset();
  try {
    qsizetype leftOut = 0;
    write(encode(leftOut), m_path);
    if (leftOut == 0) return std::nullopt;
    return m_texts.leftOut.arg(leftOut);
  } catch (const std::exception& error) {
    const QString why = fileFailureText(error, m_path, quiet ? nullptr : kConsoleContext);
    if (failure) *failure = why;
    return m_texts.saveFailed + why + QLatin1Char('.');
  }
}
