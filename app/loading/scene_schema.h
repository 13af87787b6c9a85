// The scene handler's schema (scene_handler.h): where each value of a scene
// line belongs, the members it knows and the document it builds. Its parts
// are defined by concern: the stack of containers and the dispatch of values
// in scene_handler.cpp, the member names in scene_schema_members.cpp, the
// values of the document's objects in scene_schema_values.cpp and the shared
// computed styles in scene_schema_styles.cpp. Only those files include it.
#pragma once

#include <QMap>
#include <QString>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "loading/json_scanner.h"
#include "loading/page_document.h"
#include "loading/scene_decoder.h"
#include "loading/scene_handler.h"

namespace SceneSchema {

// Where in the document the next value belongs.
enum class Context { Root, Top, Warnings, Anchors, Commands, Command, Nodes, Node, Attributes, Computed, Bounds, Skip };

// The member names the decoder knows, in any context. A key is classified
// once when it is read, so that its value is dispatched without comparing it
// against every name again.
enum class Member : std::uint8_t {
  Other,
  Version,
  Title,
  Width,
  Height,
  Commands,
  Warnings,
  Anchors,
  Nodes,
  InspectorTruncated,
  Measure,
  Text,
  Size,
  Bold,
  Kind,
  X,
  Y,
  Background,
  Border,
  BorderWidth,
  Radius,
  Color,
  Href,
  ImageId,
  Id,
  Depth,
  Parent,
  Name,
  Attributes,
  Computed,
  Bounds,
};

// The member that `key` names, or Other.
Member classify(std::string_view key);

// The text of a known member's name; empty for Other.
std::string_view memberName(Member member);

struct Frame {
  Context context;
  std::string key;                 // the key being read, in the data objects
  Member member = Member::Other;   // the member being read, in the document's objects
  unsigned seen = 0;               // required members met so far (bits per context)
};

// One scalar of the input.
struct Scalar {
  enum class Type { Null, Boolean, Signed, Unsigned, Float, String } type;
  bool boolean = false;
  std::int64_t integerValue = 0;
  std::uint64_t unsignedValue = 0;
  double floatValue = 0;
  std::string_view text = {};

  bool isNumber() const { return type == Type::Signed || type == Type::Unsigned || type == Type::Float; }
  double number() const {
    if (type == Type::Signed) return static_cast<double>(integerValue);
    if (type == Type::Unsigned) return static_cast<double>(unsignedValue);
    return floatValue;
  }
  // Integers only: a fraction or exponent form, or a value beyond the signed
  // 64-bit range, is not an integer member.
  std::optional<qint64> integer() const {
    if (type == Type::Signed) return integerValue;
    if (type == Type::Unsigned && unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
      return static_cast<qint64>(unsignedValue);
    }
    return std::nullopt;
  }
  std::optional<quint32> color() const {
    const auto value = integer();
    if (!value || *value < 0 || *value > 0xFFFFFFFFll) return std::nullopt;
    return static_cast<quint32>(*value);
  }
};

// Required members per context, as bits of Frame::seen.
enum TopMember : unsigned { kVersion = 1, kTitle = 2, kWidth = 4, kHeight = 8, kCommands = 16, kWarnings = 32, kAnchors = 64 };
enum CommandMember : unsigned { kKind = 1, kX = 2, kY = 4, kCommandWidth = 8, kCommandHeight = 16 };
enum NodeMember : unsigned { kId = 1, kDepth = 2, kName = 4, kText = 8, kAttributes = 16, kComputed = 32 };
enum BoundsMember : unsigned { kBoundsX = 1, kBoundsY = 2, kBoundsWidth = 4, kBoundsHeight = 8 };

// Computed-style maps kept for sharing within one document, and the longest
// list of entries worth a look-up.
constexpr std::size_t kSharedStyleLimit = 4096;
constexpr std::size_t kSharedStyleBytes = 16 * 1024;

// Appends `text` with its length in front, so that a sequence of them reads
// back unambiguously whatever bytes the texts hold.
inline void appendField(std::string& out, std::string_view text) {
  const auto length = static_cast<std::uint32_t>(text.size());
  const std::size_t at = out.size();
  out.resize(at + sizeof length + text.size());
  std::memcpy(out.data() + at, &length, sizeof length);
  if (!text.empty()) std::memcpy(out.data() + at + sizeof length, text.data(), text.size());
}

// Reads the field at `at` of a sequence written by appendField and moves past it.
inline std::string_view takeField(std::string_view fields, std::size_t& at) {
  std::uint32_t length = 0;
  std::memcpy(&length, fields.data() + at, sizeof length);
  at += sizeof length;
  const std::string_view text = fields.substr(at, length);
  at += length;
  return text;
}

}  // namespace SceneSchema

// The schema itself, with the stack and the document being built.
class SceneHandler::Schema {
public:
  using Context = SceneSchema::Context;
  using Frame = SceneSchema::Frame;
  using Member = SceneSchema::Member;
  using Scalar = SceneSchema::Scalar;

  // Takes the scanner's tokens until it needs more bytes, has read the
  // whole value or finds the text is not JSON; returns that token.
  JsonScanner::Token take(JsonScanner& scanner);

  void noteSyntaxError(const std::string& error) { m_syntaxError = error; }

  SceneLine finish(bool parsed);

private:
  // The stack: containers opened and closed, keys and scalars dispatched to
  // the object they belong to (scene_handler.cpp).

  void key(std::string_view value);
  void fail(const std::string& message);
  // Inside the commands, before the next element: reads the commands in the
  // renderer's own form that follow, as long as they do, and moves the
  // scanner past them.
  void readPlainCommands(JsonScanner& scanner);
  void mismatch(const char* what, std::string_view key, const char* expected);
  void missing(const char* what) { fail(std::string(what) + ": a required member is missing"); }
  void push(Context context) { m_stack.push_back(Frame{context, std::string(), Member::Other, 0}); }
  void open(bool isObject);
  // A container where a value of another type belongs: note it, skip it.
  void mismatchOpen(const char* what, std::string_view key, const char* expected);
  void knownTopMemberOpened(Member member, std::string_view key);
  static bool isCommandMember(Member member);
  void close();
  void scalar(const Scalar& value);

  // The values of the document's objects (scene_schema_values.cpp).

  static QString text(const Scalar& value) {
    return QString::fromUtf8(value.text.data(), static_cast<qsizetype>(value.text.size()));
  }
  void topScalar(Frame& frame, const Scalar& value);
  void commandScalar(Frame& frame, const Scalar& value);
  void nodeScalar(Frame& frame, const Scalar& value);
  void boundsScalar(Frame& frame, const Scalar& value);

  // The computed styles and the strings that nodes share
  // (scene_schema_styles.cpp).

  // The bytes of a node's "computed" object that follow its key, from the
  // ':' to the closing '}', when they are all there and hold no escape and
  // no nested container; empty otherwise.
  static std::string_view computedSpan(std::string_view rest);
  // Elements styled alike carry byte for byte the same "computed" object.
  // Once one has been read whole and found sound, the same bytes again give
  // the same styles without being scanned: the node takes the shared map and
  // the scanner moves past them.
  void skipKnownComputed(JsonScanner& scanner);
  // Short strings that repeat across nodes (style names and values, tag and
  // attribute names, command kinds) share one QString.
  QString interned(std::string_view value);
  // The computed styles of a node, from the entries its "computed" object
  // held. Elements styled alike carry the same entries, so the document's
  // nodes share one map per distinct list; a node stays a value of its own
  // (the map is copied on its first change).
  void finishComputed();
  // Keeps the bytes of the "computed" object just read whole for the nodes
  // that repeat them, when reading it found nothing wrong.
  void rememberComputedBytes();

  std::vector<Frame> m_stack;
  PageDocument m_document;
  PaintCommand m_command;
  InspectedNode m_node;
  InspectorBounds m_bounds;
  bool m_topClosed = false;
  std::optional<bool> m_measure;
  std::optional<std::string> m_text;
  std::optional<double> m_size;
  std::optional<bool> m_bold;
  std::string m_error;
  std::string m_syntaxError;
  std::string m_internKey;
  std::unordered_map<std::string, QString> m_interned;
  // The entries of the "computed" object being read, as appendField wrote them.
  std::string m_computedEntries;
  std::unordered_map<std::string, QMap<QString, QString>> m_sharedStyles;
  // Failures noted so far; a "computed" object is remembered by its bytes
  // only when reading it added none.
  std::size_t m_failures = 0;
  std::size_t m_computedFailures = 0;
  // The bytes of the "computed" object being read token by token, when they
  // were all there at its start; and the buffer they are looked up with.
  std::string m_computedKey;
  std::string m_lookupKey;
  // The styles of every "computed" object read whole, by its bytes, and the
  // ones found last (elements of the map stay where they are).
  using KnownComputed = std::pair<const std::string, QMap<QString, QString>>;
  std::unordered_map<std::string, QMap<QString, QString>> m_knownComputed;
  std::array<const KnownComputed*, 4> m_recentKnown = {};
  std::size_t m_nextRecent = 0;
};
