#include "loading/scene_schema.h"

using namespace SceneSchema;

std::string_view SceneHandler::Schema::computedSpan(std::string_view rest) {
  if (rest.size() < 3 || rest[0] != ':' || rest[1] != '{') return {};
  const std::size_t close = rest.find('}', 2);
  if (close == std::string_view::npos) return {};
  // Without escapes every '"' opens or closes a string, so an even number
  // of them before the '}' puts it outside every string.
  const std::string_view inside = rest.substr(2, close - 2);
  for (const char c : {'\\', '{', '['}) {
    if (std::memchr(inside.data(), c, inside.size()) != nullptr) return {};
  }
  // A plain loop over bytes, so that the compiler can count many at a time.
  std::size_t quotes = 0;
  for (const char c : inside) quotes += c == '"';
  if (quotes % 2 != 0) return {};
  return rest.substr(0, close + 1);
}

void SceneHandler::Schema::skipKnownComputed(JsonScanner& scanner) {
  Frame& frame = m_stack.back();
  if (frame.context != Context::Node || frame.member != Member::Computed) return;
  m_computedKey.clear();
  if (!m_node.computed.isEmpty()) return;
  const std::string_view span = computedSpan(scanner.rest());
  if (span.empty() || span.size() > kSharedStyleBytes) return;
  // Nearby nodes mostly share their styles: the objects found last are
  // compared first, before the bytes are hashed.
  const KnownComputed* known = nullptr;
  for (const KnownComputed* recent : m_recentKnown) {
    if (recent != nullptr && recent->first == span) {
      known = recent;
      break;
    }
  }
  if (known == nullptr) {
    m_lookupKey.assign(span);
    const auto found = m_knownComputed.find(m_lookupKey);
    if (found == m_knownComputed.end()) {
      // Read it token by token; finishComputed() remembers the bytes.
      m_computedKey.swap(m_lookupKey);
      m_computedFailures = m_failures;
      return;
    }
    known = &*found;
    m_recentKnown[m_nextRecent] = known;
    m_nextRecent = (m_nextRecent + 1) % m_recentKnown.size();
  }
  frame.seen |= kComputed;
  m_node.computed = known->second;
  scanner.skipMemberValue(span.size());
}

QString SceneHandler::Schema::interned(std::string_view value) {
  if (value.size() > 48) return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
  m_internKey.assign(value);
  const auto found = m_interned.find(m_internKey);
  if (found != m_interned.end()) return found->second;
  QString made = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
  if (m_interned.size() < 4096) m_interned.emplace(m_internKey, made);
  return made;
}

void SceneHandler::Schema::finishComputed() {
  if (!m_node.computed.isEmpty()) {
    // A second "computed" member adds its entries to the first one's.
    for (std::size_t at = 0; at < m_computedEntries.size();) {
      const std::string_view key = takeField(m_computedEntries, at);
      const std::string_view value = takeField(m_computedEntries, at);
      m_node.computed.insert(interned(key), interned(value));
    }
    return;
  }
  const bool shareable = m_computedEntries.size() <= kSharedStyleBytes;
  if (shareable) {
    const auto found = m_sharedStyles.find(m_computedEntries);
    if (found != m_sharedStyles.end()) {
      m_node.computed = found->second;
      rememberComputedBytes();
      return;
    }
  }
  QMap<QString, QString> styles;
  for (std::size_t at = 0; at < m_computedEntries.size();) {
    const std::string_view key = takeField(m_computedEntries, at);
    const std::string_view value = takeField(m_computedEntries, at);
    styles.insert(interned(key), interned(value));
  }
  if (shareable && m_sharedStyles.size() < kSharedStyleLimit) m_sharedStyles.emplace(m_computedEntries, styles);
  m_node.computed = std::move(styles);
  rememberComputedBytes();
}

void SceneHandler::Schema::rememberComputedBytes() {
  if (m_computedKey.empty() || m_failures != m_computedFailures || m_knownComputed.size() >= kSharedStyleLimit) {
    return;
  }
  m_knownComputed.emplace(m_computedKey, m_node.computed);
  m_computedKey.clear();
}
