/*
 * Turns the appearance and backdrop enums into the raw text kept in settings and back again. It
 * also implements BrowserPreferences, which holds four settings of a SettingsStore in fields and
 * writes every assignment back to the store. The constructor reads the store once and then follows
 * its signals: valuesChanged reads the store again, stateChanged refreshes the notice and looks
 * for a new failure, and saveFinished clears the pending-change flag. Setters go through store(),
 * which records the current ChangeOrigin so that a later failure can name it. The notice methods
 * build Turkish text from the store's write error first, then from its unreadable state, then from
 * a kept-aside copy.
 */
#include "model/browser_preferences.h"

#include <cerrno>
#include <utility>

#include "base/display_text.h"
#include "platform/check.h"
#include "platform/file_failure_text.h"
#include "platform/user_folders.h"

namespace {

// The four keys as QString, shared by readStorage() and the setters; settingTitle() compares
// against the same SettingKeys values.
const QString kAppearanceKey = QString::fromLatin1(SettingKeys::kAppearance);
const QString kAccentKey = QString::fromLatin1(SettingKeys::kAccent);
const QString kBackdropKey = QString::fromLatin1(SettingKeys::kBackdrop);
const QString kShortcutsKey = QString::fromLatin1(SettingKeys::kShortcuts);

}  // namespace

// This order is the search order of fromRawValue(), and each enumerator appears exactly once.
QList<BrowserAppearance> BrowserAppearances::all() {
  return {BrowserAppearance::System, BrowserAppearance::Light, BrowserAppearance::Dark};
}

QString BrowserAppearances::rawValue(BrowserAppearance appearance) {
  switch (appearance) {
    case BrowserAppearance::System:
      return QStringLiteral("system");
    case BrowserAppearance::Light:
      return QStringLiteral("light");
    case BrowserAppearance::Dark:
      return QStringLiteral("dark");
  }
  // Reached only for a value outside the three enumerators, such as an integer cast to the enum.
  kivo_platform::failInvariant("unknown appearance", __FILE__, __LINE__);
}

QString BrowserAppearances::title(BrowserAppearance appearance) {
  switch (appearance) {
    case BrowserAppearance::System:
      return QStringLiteral("Sistem");
    case BrowserAppearance::Light:
      return QStringLiteral("Açık");
    case BrowserAppearance::Dark:
      return QStringLiteral("Koyu");
  }
  kivo_platform::failInvariant("unknown appearance", __FILE__, __LINE__);
}

std::optional<ColorScheme> BrowserAppearances::scheme(BrowserAppearance appearance) {
  switch (appearance) {
    case BrowserAppearance::System:
      return std::nullopt;
    case BrowserAppearance::Light:
      return ColorScheme::Light;
    case BrowserAppearance::Dark:
      return ColorScheme::Dark;
  }
  kivo_platform::failInvariant("unknown appearance", __FILE__, __LINE__);
}

// Linear search over all() with exact, case-sensitive matching, so "Dark" or " dark" gives
// nothing, which readStorage() turns into System.
std::optional<BrowserAppearance> BrowserAppearances::fromRawValue(const QString& raw) {
  for (const BrowserAppearance appearance : all()) {
    if (rawValue(appearance) == raw) return appearance;
  }
  return std::nullopt;
}

QList<Backdrop> Backdrops::all() {
  return {Backdrop::Mist, Backdrop::Dawn, Backdrop::Forest, Backdrop::Plain};
}

QString Backdrops::rawValue(Backdrop backdrop) {
  switch (backdrop) {
    case Backdrop::Mist:
      return QStringLiteral("mist");
    case Backdrop::Dawn:
      return QStringLiteral("dawn");
    case Backdrop::Forest:
      return QStringLiteral("forest");
    case Backdrop::Plain:
      return QStringLiteral("plain");
  }
  kivo_platform::failInvariant("unknown backdrop", __FILE__, __LINE__);
}

QString Backdrops::title(Backdrop backdrop) {
  switch (backdrop) {
    case Backdrop::Mist:
      return QStringLiteral("Sis");
    case Backdrop::Dawn:
      return QStringLiteral("Şafak");
    case Backdrop::Forest:
      return QStringLiteral("Orman");
    case Backdrop::Plain:
      return QStringLiteral("Düz");
  }
  kivo_platform::failInvariant("unknown backdrop", __FILE__, __LINE__);
}

std::optional<Backdrop> Backdrops::fromRawValue(const QString& raw) {
  for (const Backdrop backdrop : all()) {
    if (rawValue(backdrop) == raw) return backdrop;
  }
  return std::nullopt;
}

// A null argument falls back to SettingsStore::standard(); if that is null too, nothing is
// connected, and store() and the notice methods take their null branches.
BrowserPreferences::BrowserPreferences(std::shared_ptr<SettingsStore> storage, QObject* parent)
    : QObject(parent), m_storage(storage ? std::move(storage) : SettingsStore::standard()) {
  // A config folder that cannot be named leaves the preferences in memory.
  if (!m_storage) return;
  readStorage();
  // Seeded from the store's current state, so a failure that existed before this object changed
  // anything is not reported by checkFailure() as a new one.
  m_failing = m_storage->writeError().has_value();
  // Reading again on valuesChanged lets changes written by another process show up, signalling
  // only the properties that differ.
  connect(m_storage.get(), &SettingsStore::valuesChanged, this, &BrowserPreferences::readStorage);
  connect(m_storage.get(), &SettingsStore::stateChanged, this, &BrowserPreferences::storageNoticeChanged);
  // Qt calls these slots in connection order, so storageNoticeChanged goes out before
  // checkFailure() may emit saveFailed().
  connect(m_storage.get(), &SettingsStore::stateChanged, this, &BrowserPreferences::checkFailure);
  connect(m_storage.get(), &SettingsStore::saveFinished, this, &BrowserPreferences::saveFinished);
}

// Keeps the previous origin so that nested scopes restore it on destruction; because m_outer is a
// QPointer, an outer origin deleted in the meantime comes back as null.
BrowserPreferences::ChangeOrigin::ChangeOrigin(BrowserPreferences& preferences, QObject* origin)
    : m_preferences(preferences), m_outer(preferences.m_origin) {
  m_preferences.m_origin = origin;
}

BrowserPreferences::ChangeOrigin::~ChangeOrigin() {
  m_preferences.m_origin = m_outer;
}

// All four values are worked out first and assigned only at the end, so no change signal fires
// while some fields are still old.
void BrowserPreferences::readStorage() {
  // 1. Appearance: one of the raw values exactly, else system.
  BrowserAppearance appearance = BrowserAppearance::System;
  if (const auto raw = m_storage->text(kAppearanceKey)) {
    appearance = BrowserAppearances::fromRawValue(*raw).value_or(BrowserAppearance::System);
  }
  // 2. Accent: six characters that parse as hexadecimal, kept as stored.
  QString accentHex = QString::fromLatin1(kDefaultAccent);
  if (const auto raw = m_storage->text(kAccentKey)) {
    // The length check comes before parseHex(), so "6658d3ff" is refused even though it parses.
    // The text is kept as stored, so "6658D3" keeps its upper case.
    if (raw->size() == 6 && parseHex(*raw)) accentHex = *raw;
  }
  // 3. Backdrop: one of the raw values exactly, else mist.
  Backdrop backdrop = Backdrop::Mist;
  if (const auto raw = m_storage->text(kBackdropKey)) {
    backdrop = Backdrops::fromRawValue(*raw).value_or(Backdrop::Mist);
  }
  // 4. Shortcuts: a stored Boolean, else true.
  const bool showShortcuts = m_storage->boolean(kShortcutsKey).value_or(true);

  // std::exchange returns the old value, so a signal goes out only when the value differs; the
  // setters, by contrast, signal every time.
  if (std::exchange(m_appearance, appearance) != appearance) Q_EMIT appearanceChanged();
  if (std::exchange(m_accentHex, accentHex) != accentHex) Q_EMIT accentHexChanged();
  if (std::exchange(m_backdrop, backdrop) != backdrop) Q_EMIT backdropChanged();
  if (std::exchange(m_showShortcuts, showShortcuts) != showShortcuts) Q_EMIT showShortcutsChanged();
}

// m_lastOrigin is captured now because the ChangeOrigin scope may end before the save's outcome
// comes back.
void BrowserPreferences::store(const QString& key, const nlohmann::json& value) {
  if (!m_storage) return;
  m_changed = true;
  m_lastOrigin = m_origin;
  // A refused value fails at once; a save tells its outcome later.
  m_storage->setValue(key, value);
  // Cleared here when the store is not saving once setValue returns; while a save runs,
  // saveFinished() clears it instead.
  if (!m_storage->saving()) m_changed = false;
}

void BrowserPreferences::checkFailure() {
  const bool failing = m_storage->writeError().has_value();
  // Emits only on a change from not failing to failing while a change of this object is pending.
  // Example: false→true emits, true→true stays silent, and true→false followed by false→true emits
  // again.
  if (failing && !m_failing && m_changed) Q_EMIT saveFailed(storageNotice().value_or(QString()), m_lastOrigin.data());
  m_failing = failing;
}

void BrowserPreferences::saveFinished() {
  // The flag stays set while the store still reports saving, so the outcome of that save can still
  // be told.
  if (!m_storage->saving()) m_changed = false;
}

// Stores and signals even when the value is unchanged; none of the setters validate their input.
void BrowserPreferences::setAppearance(BrowserAppearance appearance) {
  m_appearance = appearance;
  store(kAppearanceKey, BrowserAppearances::rawValue(appearance).toStdString());
  Q_EMIT appearanceChanged();
}

// The text is not checked here; accent() falls back to the default colour when it does not parse,
// and a later readStorage() replaces a stored value that is not six hexadecimal digits with the
// default.
void BrowserPreferences::setAccentHex(const QString& accentHex) {
  m_accentHex = accentHex;
  store(kAccentKey, accentHex.toStdString());
  Q_EMIT accentHexChanged();
}

void BrowserPreferences::setBackdrop(Backdrop backdrop) {
  m_backdrop = backdrop;
  store(kBackdropKey, Backdrops::rawValue(backdrop).toStdString());
  Q_EMIT backdropChanged();
}

void BrowserPreferences::setShowShortcuts(bool showShortcuts) {
  m_showShortcuts = showShortcuts;
  store(kShortcutsKey, showShortcuts);
  Q_EMIT showShortcutsChanged();
}

// Never stored; it only overrides scheme() for this process.
void BrowserPreferences::setPreviewAppearance(const std::optional<BrowserAppearance>& appearance) {
  m_previewAppearance = appearance;
  Q_EMIT previewAppearanceChanged();
}

std::optional<ColorScheme> BrowserPreferences::scheme() const {
  // Example: appearance Dark with preview Light gives ColorScheme::Light; with no preview, System
  // gives no scheme.
  return BrowserAppearances::scheme(m_previewAppearance.value_or(m_appearance));
}

QColor BrowserPreferences::accent() const {
  return color(m_accentHex);
}

QColor BrowserPreferences::color(const QString& hex) {
  const quint32 value = parseHex(hex).value_or(kDefaultAccentValue);
  // Example: "6658d3" parses to 0x6658D3, giving red 102, green 88 and blue 211. Bits above 23 are
  // masked off, so "ff6658d3" gives the same colour.
  return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

std::optional<quint32> BrowserPreferences::parseHex(const QString& text) {
  QStringView digits(text);
  bool negative = false;
  if (digits.startsWith(u'+')) {
    digits = digits.mid(1);
  } else if (digits.startsWith(u'-')) {
    negative = true;
    digits = digits.mid(1);
  }
  // Empty text or a lone sign gives nothing.
  if (digits.isEmpty()) return std::nullopt;
  quint64 value = 0;
  for (const QChar c : digits) {
    const char16_t u = c.unicode();
    int digit = -1;
    if (u >= u'0' && u <= u'9') digit = u - u'0';
    if (u >= u'a' && u <= u'f') digit = u - u'a' + 10;
    if (u >= u'A' && u <= u'F') digit = u - u'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<quint64>(digit);
    // Checked after each digit, and quint64 holds value*16+15 without wrapping. Example:
    // "100000000" reaches 0x100000000 at its last digit and is refused, while leading zeros do not
    // count, so "000000001" is 1.
    if (value > 0xFFFF'FFFFull) return std::nullopt;
  }
  // "-0" and "-000" give 0; a minus sign before any nonzero value is refused.
  if (negative && value != 0) return std::nullopt;
  return static_cast<quint32>(value);
}

// Builds at most two lines: one from the write error, or else from the unreadable state, and a
// second when a damaged copy was kept aside.
std::optional<QString> BrowserPreferences::storageNotice() const {
  if (!m_storage) return QStringLiteral("Ayar klasörü bulunamadı; seçimlerin yalnızca bu oturumda geçerli.");
  QStringList lines;
  const QString& file = m_storage->file();
  // The EWOULDBLOCK code marks a lock held by another process; this branch names the holder and
  // the file, while other codes go through fileFailureText().
  if (const auto& failure = m_storage->writeError(); failure && failure->code == EWOULDBLOCK) {
    // The store saves again by itself once the other process lets go.
    lines << QStringLiteral("Ayarlar henüz kaydedilemedi: %1 (%2). Kilit kalkınca kaydedilecek.")
                 .arg(lockHeldReason(failure->holder), UserFolders::shownPath(file));
  } else if (failure) {
    lines << QStringLiteral("Ayarlar kaydedilemedi: %1. Seçimlerin yalnızca bu oturumda geçerli.")
                 .arg(fileFailureText(failure->code, file));
  } else if (const auto& unreadable = m_storage->unreadable()) {
    lines << QStringLiteral("Ayar dosyası okunamıyor: %1. Seçimlerin kaydedilmeyecek.")
                 .arg(fileFailureText(unreadable->code, file));
  }
  if (const auto& copy = m_storage->keptAside()) {
    lines << QStringLiteral("Ayar dosyası bozuktu; eski hali %1 olarak saklandı, ayarlar varsayılanlardan başladı.")
                 .arg(UserFolders::shownPath(*copy));
  }
  if (lines.isEmpty()) return std::nullopt;
  return lines.join(QLatin1Char('\n'));
}

// Uses the same precedence as storageNotice(). With no error at all, the reason is a generic
// "kaydedilemedi" with the file. With no unsaved keys, it gives nothing even when an error is
// present.
std::optional<QString> BrowserPreferences::unsavedNotice(bool stillTrying) const {
  if (!m_storage) return std::nullopt;
  const QStringList keys = m_storage->unsavedKeys();
  if (keys.isEmpty()) return std::nullopt;
  QStringList titles;
  // A key that settingTitle() does not know shows as the key itself.
  for (const QString& key : keys) titles << settingTitle(key);
  QString reason;
  if (const auto& failure = m_storage->writeError(); failure && failure->code == EWOULDBLOCK) {
    // The file the user knows, as the settings page names it.
    reason = lockHeldReason(failure->holder) + QStringLiteral(" (") + UserFolders::shownPath(m_storage->file()) +
             QLatin1Char(')');
  } else if (failure) {
    reason = fileFailureText(failure->code, m_storage->file());
  } else if (const auto& unreadable = m_storage->unreadable()) {
    reason = fileFailureText(unreadable->code, m_storage->file());
  } else {
    reason = QStringLiteral("kaydedilemedi (%1)").arg(UserFolders::shownPath(m_storage->file()));
  }
  const QString opening = stillTrying ? QStringLiteral("Şu ayarlar henüz kaydedilmedi") : QStringLiteral("Şu ayarlar kaydedilmedi");
  return QStringLiteral("%1: %2. Neden: %3.").arg(opening, titles.join(QStringLiteral(", ")), reason);
}

std::optional<UnmadeSave> BrowserPreferences::finishSavesBeforeQuit(std::chrono::milliseconds patience,
                                                                    std::chrono::steady_clock::time_point deadline) {
  // Nothing is reported when there is no storage or when saveBeforeQuit succeeds.
  if (!m_storage || m_storage->saveBeforeQuit(patience, deadline)) return std::nullopt;
  QStringList titles;
  for (const QString& key : m_storage->unsavedKeys()) titles << settingTitle(key);
  const QString file = UserFolders::shownPath(m_storage->file());
  const QString what = titles.join(QStringLiteral(", "));
  // A save that runs on by itself past the lock waits for the disk.
  if (m_storage->saving() && !m_storage->heldBackByLock()) {
    return UnmadeSave{what.isEmpty() ? file : file + QStringLiteral(" (") + what + QLatin1Char(')'), std::nullopt};
  }
  // Otherwise nothing is reported when no key is left unsaved, even though saveBeforeQuit returned
  // false.
  if (titles.isEmpty()) return std::nullopt;
  QString reason = QStringLiteral("kaydedilemedi");
  if (const auto& failure = m_storage->writeError(); failure && failure->code == EWOULDBLOCK) {
    reason = lockHeldReason(failure->holder);
  } else if (failure) {
    reason = fileFailureReason(failure->code, m_storage->file());
  } else if (const auto& unreadable = m_storage->unreadable()) {
    reason = fileFailureReason(unreadable->code, m_storage->file());
  }
  // The reason repeats the file and settings after a colon, for example "reason (file: Görünüm,
  // Vurgu rengi)".
  return UnmadeSave{file + QStringLiteral(" (") + what + QLatin1Char(')'),
                    reason + QStringLiteral(" (") + file + QStringLiteral(": ") + what + QLatin1Char(')')};
}

// Each title matches the settings page; any other key comes back unchanged.
QString BrowserPreferences::settingTitle(const QString& key) {
  if (key == QLatin1String(SettingKeys::kAppearance)) return QStringLiteral("Görünüm");
  if (key == QLatin1String(SettingKeys::kAccent)) return QStringLiteral("Vurgu rengi");
  if (key == QLatin1String(SettingKeys::kBackdrop)) return QStringLiteral("Yeni sekme arka planı");
  if (key == QLatin1String(SettingKeys::kShortcuts)) return QStringLiteral("Yeni sekmede kısayolları göster");
  return key;
}

QString BrowserPreferences::lockHeldReason(const std::optional<FileLock::Holder>& holder) {
  if (!holder) return QStringLiteral("dosya başka bir süreçte kilitli");
  // A Kivo holder is named by its pid alone; its program name is not shown.
  if (holder->isKivo()) return QStringLiteral("dosya başka bir Kivo sürecinde (süreç %1) kilitli").arg(holder->pid);
  // The program names itself: shown on one line, so that the notice stays one.
  const QString program = DisplayText::oneLine(holder->program);
  // A program name that is empty after oneLine() falls back to the pid-only text.
  if (program.isEmpty()) return QStringLiteral("dosya başka bir süreçte (süreç %1) kilitli").arg(holder->pid);
  return QStringLiteral("dosya başka bir programda (%1, süreç %2) kilitli").arg(program).arg(holder->pid);
}

// Each setter stores and signals, so this writes all four keys and emits four signals even when
// the values are already the defaults.
void BrowserPreferences::reset() {
  setAppearance(BrowserAppearance::System);
  setAccentHex(QString::fromLatin1(kDefaultAccent));
  setBackdrop(Backdrop::Mist);
  setShowShortcuts(true);
}
