/*
 * Renders page documents and keeps them in a cache keyed by identity, source bytes and viewport
 * width, bounded by an entry count and an estimated byte total and evicting the least recently
 * used entry. Every touch of the map, m_bytes, m_clock and m_epoch happens under m_mutex, while
 * rendering runs unlocked. m_epoch counts clears and bypassing loads, and a render stores its
 * result only if the epoch it noted at its start is still current. Local files are read before and
 * after rendering, and a document whose bytes changed in between is refused and dropped from the
 * cache.
 */
#include "loading/document_cache.h"

#include <QHashFunctions>

#include <cmath>
#include <limits>
#include <optional>

#include "base/bridge_error.h"
#include "loading/engine_bridge.h"
#include "platform/canonical_path.h"

namespace {

const QString kBudgetExceeded = QStringLiteral("Belge veya görünüm bütçesi aşıldı.");
const QString kBadLocalDocument = QStringLiteral("Geçersiz yerel belge veya görünüm boyutu.");
const QString kFileTooLarge = QStringLiteral("Belge 1 MiB boyut sınırını aşıyor.");
const QString kFileChanged = QStringLiteral("Dosya yüklenirken değişti. Yeniden yükle.");

// NaN and infinities fail isfinite, so they are refused along with widths outside the wire limits.
bool usableWidth(double width) {
  return std::isfinite(width) && width >= kivo_wire::kMinViewportWidth && width <= kivo_wire::kMaxViewportWidth;
}

// The number of bytes `text` takes in UTF-8, without converting it.
qint64 utf8Length(const QString& text) {
  qint64 length = 0;
  const qsizetype size = text.size();
  // A valid surrogate pair counts 4 bytes and skips its low half, and a lone surrogate counts 3.
  // For example, "aé€" gives 1 + 2 + 3 = 6.
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t unit = text.at(i).unicode();
    if (unit < 0x80) {
      length += 1;
    } else if (unit < 0x800) {
      length += 2;
    } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
      length += 4;
      ++i;
    } else {
      length += 3;
    }
  }
  return length;
}

qint64 utf8Length(const std::optional<QString>& text) {
  return text ? utf8Length(*text) : 0;
}

// Each pair costs a fixed 128 plus its UTF-8 key and value, so {"id": "x"} costs 128 + 2 + 1 =
// 131.
qint64 mapCost(const QMap<QString, QString>& map) {
  qint64 cost = 0;
  for (auto it = map.cbegin(); it != map.cend(); ++it) cost += 128 + utf8Length(it.key()) + utf8Length(it.value());
  return cost;
}

// Reads a local document: a regular file of at most 1 MiB.
QByteArray readSource(const QByteArray& path) {
  // A file longer than kFileLimit is refused with the too-large message rather than cut short.
  QByteArray bytes = EngineBridge::readLocalFile(path, DocumentCache::kFileLimit);
  if (bytes.size() > DocumentCache::kFileLimit) throw BridgeError(kFileTooLarge);
  return bytes;
}

}  // namespace

std::size_t DocumentCache::KeyHash::operator()(const Key& key) const {
  return qHashMulti(0, key.path, key.source, key.width);
}

// Negative limits clamp to zero. With an entry limit of zero, load never stores anything.
DocumentCache::DocumentCache(qsizetype entryLimit, qint64 byteLimit, RenderFunction render)
    : m_render(std::move(render)),
      m_entryLimit(entryLimit < 0 ? 0 : entryLimit),
      m_byteLimit(byteLimit < 0 ? 0 : byteLimit) {}

std::unique_ptr<EngineBridge::StartedRenderer> DocumentCache::startRender(double width) const {
  // With a custom render function no renderer is started, because load then calls m_render and
  // does not use a started one.
  if (m_render) return nullptr;
  return EngineBridge::startRenderer(EngineBridge::Runner::standard(), width);
}

qint64 DocumentCache::estimatedCost(const PageDocument& document, qint64 sourceBytes) {
  // The cost is an estimate made of fixed overheads per part plus text bytes. A document with 100
  // source bytes, the title "Hi" and nothing else costs 1024 + 100 + 2 = 1126.
  qint64 cost = 1024 + sourceBytes + utf8Length(document.title);
  for (const PaintCommand& command : document.commands) cost += 256 + utf8Length(command.text) + utf8Length(command.href);
  if (document.nodes) {
    for (const InspectedNode& node : *document.nodes) {
      cost += 512 + utf8Length(node.name) + utf8Length(node.text) + mapCost(node.attributes) + mapCost(node.computed);
    }
  }
  for (const QString& warning : document.warnings) cost += 64 + utf8Length(warning);
  for (auto it = document.anchors.cbegin(); it != document.anchors.cend(); ++it) cost += 128 + utf8Length(it.key());
  return cost;
}

DocumentCache::Statistics DocumentCache::statistics() const {
  std::lock_guard lock(m_mutex);
  return Statistics{static_cast<qsizetype>(m_entries.size()), m_bytes};
}

void DocumentCache::clear() {
  std::lock_guard lock(m_mutex);
  // Bumping the epoch keeps any render already under way from storing its result after the clear.
  ++m_epoch;
  m_entries.clear();
  m_bytes = 0;
}

// Callers hold m_mutex. Subtracting each entry's cost keeps m_bytes equal to the sum over stored
// entries.
void DocumentCache::removeIdentity(const QString& identity) {
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    if (it->first.path == identity) {
      m_bytes -= it->second.cost;
      it = m_entries.erase(it);
    } else {
      ++it;
    }
  }
}

void DocumentCache::store(Key key, PageDocument document, qint64 cost) {
  // Evict least recently used entries until the new one fits.
  while (!m_entries.empty()) {
    // The loop stops once one more entry fits both limits, and otherwise evicts the entry with the
    // smallest use stamp found by a linear scan.
    if (static_cast<qsizetype>(m_entries.size()) < m_entryLimit && m_bytes + cost <= m_byteLimit) break;
    auto oldest = m_entries.begin();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      if (it->second.used < oldest->second.used) oldest = it;
    }
    m_bytes -= oldest->second.cost;
    m_entries.erase(oldest);
  }
  // The new entry's stamp is newer than every stored one, so it is the last to be evicted.
  ++m_clock;
  const auto existing = m_entries.find(key);
  if (existing != m_entries.end()) {
    m_bytes -= existing->second.cost;
    m_entries.erase(existing);
  }
  m_bytes += cost;
  m_entries.emplace(std::move(key), Entry{std::move(document), cost, m_clock});
}

DocumentLoad DocumentCache::load(const QByteArray& source, const QString& identity, double width, bool bypass,
                                 std::unique_ptr<EngineBridge::StartedRenderer> started, std::stop_token stop) {
  // 1. The budgets come before anything else.
  if (source.size() > kSourceLimit || !usableWidth(width)) throw BridgeError(kBudgetExceeded);

  Key key{identity, source, width};
  std::uint64_t startEpoch;
  {
    std::lock_guard lock(m_mutex);
    // 2. A bypassing load forgets every version of the identity.
    if (bypass) {
      ++m_epoch;
      removeIdentity(identity);
    }
    // 3. Note the generation this render belongs to.
    startEpoch = m_epoch;
    // Every load advances the clock, so a cache hit becomes the most recently used entry.
    ++m_clock;
    // 4. Serve a stored document.
    if (!bypass) {
      const auto found = m_entries.find(key);
      if (found != m_entries.end()) {
        found->second.used = m_clock;
        return DocumentLoad{found->second.document, true};
      }
    }
  }

  // 5. Render with no lock held.
  PageDocument document = m_render ? m_render(source, width, std::move(stop))
                                   : EngineBridge::render(EngineBridge::Runner::standard(), source, width,
                                                          std::move(started), std::move(stop));

  // 6. Store it only if no clear() or bypassing load happened meanwhile.
  {
    std::lock_guard lock(m_mutex);
    // After a clear or bypass the result is still returned but not stored. Otherwise entries of
    // this identity with other source bytes are dropped, so only the current content stays, at any
    // width.
    if (m_epoch == startEpoch) {
      for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->first.path == identity && it->first.source != source) {
          m_bytes -= it->second.cost;
          it = m_entries.erase(it);
        } else {
          ++it;
        }
      }
      const qint64 cost = estimatedCost(document, source.size());
      // A document costing more than the whole byte budget is not stored, since fitting it would
      // empty the cache and still fail.
      if (m_entryLimit >= 1 && cost <= m_byteLimit) store(std::move(key), document, cost);
    }
  }
  // 7. Hand the document back.
  return DocumentLoad{std::move(document), false};
}

DocumentLoad DocumentCache::load(const QUrl& file, double width, bool bypass, std::stop_token stop) {
  // 1. A local file and a usable width.
  if (!EngineBridge::isLocalFileAddress(file) || !usableWidth(width)) throw BridgeError(kBadLocalDocument);
  // 2. One identity per file, however it is reached. The file is named by its
  // bytes (a name need not be UTF-8), and the identity keeps them all.
  const QByteArray path = canonicalNativePath(EngineBridge::localFilePath(file));
  // Percent-encoding leaves only ASCII with '/' kept, so Latin-1 decoding loses no byte of the
  // path.
  const QString identity = QStringLiteral("file://") + QString::fromLatin1(path.toPercentEncoding("/"));
  // 3. A bypassing load forgets the file's documents before reading it.
  if (bypass) {
    std::lock_guard lock(m_mutex);
    ++m_epoch;
    removeIdentity(identity);
  }
  // 4. Read the file.
  const QByteArray first = readSource(path);
  // 5. Render or reuse.
  DocumentLoad result = load(first, identity, width, bypass, nullptr, std::move(stop));
  // 6. Refuse a document whose file changed while it rendered.
  const QByteArray second = readSource(path);
  // On a change, the entries for the first bytes are removed, including one this load just stored
  // or served, before the error is thrown.
  if (second != first) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      if (it->first.path == identity && it->first.source == first) {
        m_bytes -= it->second.cost;
        it = m_entries.erase(it);
      } else {
        ++it;
      }
    }
    throw BridgeError(kFileChanged);
  }
  return result;
}
