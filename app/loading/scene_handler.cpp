/*
 * Builds one scene line's document from a JsonScanner's token stream. take() hands each token to
 * open(), close(), key() or scalar(), which keep a stack of Frames whose Context says where the
 * next value belongs. A container of the wrong type, or one the schema does not use, gets a Skip
 * frame, so its contents are ignored while the mismatch is noted. close() checks each object's
 * required-member bits and commits the command, node or bounds being built into m_document.
 * finish() is called once the scanner stops and turns the collected state into a SceneLine, and
 * SceneHandler only forwards to its Schema.
 */
#include "loading/scene_handler.h"

#include <string>

#include "loading/scene_plain_forms.h"
#include "loading/scene_schema.h"

using namespace SceneSchema;

// Loops until the scanner returns NeedMore, End or Failed and hands that token back, so the caller
// can feed more bytes or finish. All parse state lives in the Schema, so the next call resumes
// where this one stopped.
JsonScanner::Token SceneHandler::Schema::take(JsonScanner& scanner) {
  for (;;) {
    const JsonScanner::Token token = scanner.next();
    switch (token) {
      case JsonScanner::Token::BeginObject:
        open(true);
        break;
      case JsonScanner::Token::BeginArray:
        open(false);
        // readPlainCommands acts only when the new frame is the commands array, so the first
        // elements may be read before any element token.
        readPlainCommands(scanner);
        break;
      case JsonScanner::Token::EndObject:
      case JsonScanner::Token::EndArray:
        close();
        // After a command object closes, the innermost frame is the commands array again, and the
        // elements that follow may be in the plain form.
        readPlainCommands(scanner);
        break;
      case JsonScanner::Token::Key:
        key(scanner.text());
        // Acts only when the key just read is a node's "computed"; it may set the node's styles
        // and move the scanner past the whole object.
        skipKnownComputed(scanner);
        break;
      case JsonScanner::Token::String: {
        Scalar s{Scalar::Type::String};
        s.text = scanner.text();
        scalar(s);
        break;
      }
      case JsonScanner::Token::Null:
        scalar(Scalar{Scalar::Type::Null});
        break;
      case JsonScanner::Token::Boolean: {
        Scalar s{Scalar::Type::Boolean};
        s.boolean = scanner.boolean();
        scalar(s);
        break;
      }
      case JsonScanner::Token::Signed: {
        Scalar s{Scalar::Type::Signed};
        s.integerValue = scanner.signedValue();
        scalar(s);
        break;
      }
      case JsonScanner::Token::Unsigned: {
        Scalar s{Scalar::Type::Unsigned};
        s.unsignedValue = scanner.unsignedValue();
        scalar(s);
        break;
      }
      case JsonScanner::Token::Float: {
        Scalar s{Scalar::Type::Float};
        s.floatValue = scanner.floatValue();
        scalar(s);
        break;
      }
      case JsonScanner::Token::NeedMore:
      case JsonScanner::Token::End:
      case JsonScanner::Token::Failed:
        // These three are handed back untouched; the stack stays as it is for the next call.
        return token;
    }
  }
}

// A line that failed to parse carries only an error: the scanner's message if noteSyntaxError gave
// one, else a generic one.
SceneLine SceneHandler::Schema::finish(bool parsed) {
  SceneLine line;
  if (!parsed) {
    line.error = m_syntaxError.empty() ? std::string("The data is not valid JSON") : m_syntaxError;
    return line;
  }
  // Comparing the optional with true rejects both false and an unset value. The request is built
  // even when m_error is set, so a line such as {"measure":true,"text":"a","size":12,"bold":false}
  // yields a request and also the missing-member error.
  if (m_topClosed && m_measure == true && m_text && m_size && m_bold) {
    line.request = MeasurementRequest{std::move(*m_text), *m_size, *m_bold};
  }
  // Any schema failure drops the whole document, not just the faulty member.
  if (!m_error.empty()) {
    line.error = m_error;
    return line;
  }
  line.document = std::move(m_document);
  return line;
}

void SceneHandler::Schema::key(std::string_view value) {
  Frame& frame = m_stack.back();
  // Only the document's own objects have members with a meaning, named by
  // their Member; the keys of anchors, attributes and styles are data and
  // are kept as text until their value comes.
  switch (frame.context) {
    case Context::Top:
    case Context::Command:
    case Context::Node:
    case Context::Bounds:
      frame.member = classify(value);
      break;
    case Context::Anchors:
    case Context::Attributes:
      frame.key.assign(value);
      break;
    case Context::Computed:
      // Every key gets a value field after it, an empty one when the value
      // is of the wrong type (the document then fails anyway).
      appendField(m_computedEntries, value);
      break;
    // Keys under Skip, Warnings, Commands and Nodes carry no meaning and are dropped.
    default:
      break;
  }
}

void SceneHandler::Schema::fail(const std::string& message) {
  // Every failure is counted, so rememberComputedBytes can tell whether reading a "computed"
  // object added one; only the first message is kept.
  ++m_failures;
  if (m_error.empty()) m_error = message;
}

void SceneHandler::Schema::readPlainCommands(JsonScanner& scanner) {
  // Runs only while the innermost frame is the commands array.
  if (m_stack.empty() || m_stack.back().context != Context::Commands) return;
  for (;;) {
    // lead is the offset in the scanner's rest at which the next element starts.
    const std::size_t lead = scanner.arrayElementLead();
    if (lead == JsonScanner::kNoElement) return;
    PaintCommand command;
    const std::size_t size = readPlainCommand(scanner.rest().substr(lead), command);
    // A size of zero means the element is not in the plain form; it is then read token by token as
    // an object.
    if (size == 0) return;
    // Plain commands go straight into the document, with no Command frame and no required-member
    // check.
    m_document.commands.append(std::move(command));
    // Moves past the separator and the element just read.
    scanner.skipArrayElement(lead + size);
  }
}

void SceneHandler::Schema::mismatch(const char* what, std::string_view key, const char* expected) {
  fail(std::string(what) + ": member \"" + std::string(key) + "\" is not " + expected);
}

void SceneHandler::Schema::open(bool isObject) {
  // The first container is the line's top value, and only an object is accepted; an array is noted
  // and skipped.
  if (m_stack.empty()) {
    if (isObject) {
      push(Context::Top);
    } else {
      fail("scene: expected an object");
      push(Context::Skip);
    }
    return;
  }
  Frame& frame = m_stack.back();
  // The name of the member whose value this container is, for error messages.
  const std::string_view key = memberName(frame.member);
  // Any container not claimed below gets a Skip frame, so for example an unknown member's object
  // is ignored whole.
  Context next = Context::Skip;
  switch (frame.context) {
    case Context::Top:
      switch (frame.member) {
        case Member::Warnings:
          if (isObject) return mismatchOpen("scene", key, "an array of strings");
          frame.seen |= kWarnings;
          // A repeated member replaces the earlier one's contents instead of adding to them.
          m_document.warnings.clear();
          next = Context::Warnings;
          break;
        case Member::Anchors:
          if (!isObject) return mismatchOpen("scene", key, "an object of numbers");
          frame.seen |= kAnchors;
          m_document.anchors.clear();
          next = Context::Anchors;
          break;
        case Member::Commands:
          if (isObject) return mismatchOpen("scene", key, "an array");
          frame.seen |= kCommands;
          m_document.commands.clear();
          next = Context::Commands;
          break;
        case Member::Nodes:
          if (isObject) return mismatchOpen("scene", key, "an array");
          // An empty list, which tells a present "nodes" member apart from an absent or null one.
          m_document.nodes = QList<InspectedNode>();
          next = Context::Nodes;
          break;
        default:
          // A container under any other top member is skipped; knownTopMemberOpened notes a
          // mismatch or drops a request member.
          knownTopMemberOpened(frame.member, key);
          break;
      }
      break;
    case Context::Commands:
      if (!isObject) return mismatchOpen("paint command", "commands", "an object");
      // Each element starts from a default command, so no member leaks from the previous element.
      m_command = PaintCommand();
      next = Context::Command;
      break;
    case Context::Nodes:
      if (!isObject) return mismatchOpen("inspected node", "nodes", "an object");
      m_node = InspectedNode();
      next = Context::Node;
      break;
    case Context::Node:
      switch (frame.member) {
        case Member::Attributes:
          if (!isObject) return mismatchOpen("inspected node", key, "an object of strings");
          frame.seen |= kAttributes;
          next = Context::Attributes;
          break;
        case Member::Computed:
          if (!isObject) return mismatchOpen("inspected node", key, "an object of strings");
          frame.seen |= kComputed;
          m_computedEntries.clear();
          next = Context::Computed;
          break;
        case Member::Bounds:
          if (!isObject) return mismatchOpen("inspected node", key, "an object");
          m_bounds = InspectorBounds();
          next = Context::Bounds;
          break;
        case Member::Id:
        case Member::Depth:
        case Member::Parent:
        case Member::Name:
        case Member::Text:
          return mismatchOpen("inspected node", key, "a scalar");
        default:
          break;
      }
      break;
    case Context::Command:
      // Known command members must be scalars; containers under other keys are skipped silently.
      if (isCommandMember(frame.member)) return mismatchOpen("paint command", key, "a scalar");
      break;
    case Context::Warnings:
      return mismatchOpen("scene", "warnings", "an array of strings");
    case Context::Anchors:
      return mismatchOpen("scene", "anchors", "an object of numbers");
    case Context::Attributes:
      return mismatchOpen("inspected node", "attributes", "an object of strings");
    case Context::Computed:
      // A container as a value still gets an empty value field, so keys and values in
      // m_computedEntries stay in pairs.
      appendField(m_computedEntries, {});
      return mismatchOpen("inspected node", "computed", "an object of strings");
    case Context::Bounds:
      switch (frame.member) {
        case Member::X:
        case Member::Y:
        case Member::Width:
        case Member::Height:
          return mismatchOpen("inspector bounds", key, "a number");
        default:
          break;
      }
      break;
    // Containers nested inside a skipped one get a Skip frame too, so each close() pops the frame
    // its open pushed.
    case Context::Root:
    case Context::Skip:
      break;
  }
  push(next);
}

void SceneHandler::Schema::mismatchOpen(const char* what, std::string_view key, const char* expected) {
  mismatch(what, key, expected);
  push(Context::Skip);
}

void SceneHandler::Schema::knownTopMemberOpened(Member member, std::string_view key) {
  switch (member) {
    case Member::Version:
    case Member::Title:
    case Member::Width:
    case Member::Height:
      mismatch("scene", key, "a scalar");
      break;
    case Member::InspectorTruncated:
      mismatch("scene", key, "a boolean");
      break;
    // A container under a request member makes the line no request.
    case Member::Measure:
      m_measure.reset();
      break;
    case Member::Text:
      m_text.reset();
      break;
    case Member::Size:
      m_size.reset();
      break;
    case Member::Bold:
      m_bold.reset();
      break;
    default:
      break;
  }
}

bool SceneHandler::Schema::isCommandMember(Member member) {
  switch (member) {
    case Member::Kind:
    case Member::X:
    case Member::Y:
    case Member::Width:
    case Member::Height:
    case Member::Background:
    case Member::Border:
    case Member::BorderWidth:
    case Member::Radius:
    case Member::Text:
    case Member::Size:
    case Member::Bold:
    case Member::Color:
    case Member::Href:
    case Member::ImageId:
      return true;
    default:
      return false;
  }
}

void SceneHandler::Schema::close() {
  // The frame's context and bits are copied before pop_back, which would otherwise leave the
  // reference dangling.
  Frame& frame = m_stack.back();
  const Context context = frame.context;
  const unsigned seen = frame.seen;
  m_stack.pop_back();
  switch (context) {
    case Context::Top:
      // 127 is all seven TopMember bits (1+2+4+8+16+32+64); lacking any of them fails the line.
      if ((seen & 127u) != 127u) missing("scene");
      // Set even when members are missing, because finish() needs it for the measurement request.
      m_topClosed = true;
      break;
    case Context::Command:
      // 31 covers kind, x, y, width and height. The command is appended anyway, since a failure
      // already drops the document in finish().
      if ((seen & 31u) != 31u) missing("paint command");
      m_document.commands.append(std::move(m_command));
      break;
    case Context::Node:
      if ((seen & 63u) != 63u) missing("inspected node");
      // 63 covers the six node bits; the node is kept only while the document holds a node list.
      if (m_document.nodes) m_document.nodes->append(std::move(m_node));
      break;
    case Context::Computed:
      finishComputed();
      break;
    case Context::Bounds:
      // 15 is all four bounds bits; bounds lacking any of them are not given to the node.
      if ((seen & 15u) != 15u) {
        missing("inspector bounds");
      } else {
        m_node.bounds = m_bounds;
      }
      break;
    default:
      break;
  }
}

void SceneHandler::Schema::scalar(const Scalar& value) {
  // A scalar with no container open is the whole value of the line, which must be an object.
  if (m_stack.empty()) {
    fail("scene: expected an object");
    return;
  }
  Frame& frame = m_stack.back();
  switch (frame.context) {
    case Context::Top:
      topScalar(frame, value);
      break;
    case Context::Warnings:
      if (value.type == Scalar::Type::String) {
        m_document.warnings.append(text(value));
      } else {
        mismatch("scene", "warnings", "an array of strings");
      }
      break;
    case Context::Anchors:
      if (value.isNumber()) {
        // The key that key() saved names the anchor; a repeated key replaces the earlier value.
        m_document.anchors.insert(QString::fromUtf8(frame.key.data(), static_cast<qsizetype>(frame.key.size())),
                                  value.number());
      } else {
        mismatch("scene", "anchors", "an object of numbers");
      }
      break;
    case Context::Commands:
      mismatch("paint command", "commands", "an object");
      break;
    case Context::Command:
      commandScalar(frame, value);
      break;
    case Context::Nodes:
      mismatch("inspected node", "nodes", "an object");
      break;
    case Context::Node:
      nodeScalar(frame, value);
      break;
    case Context::Attributes:
      if (value.type == Scalar::Type::String) {
        m_node.attributes.insert(interned(frame.key), text(value));
      } else {
        mismatch("inspected node", "attributes", "an object of strings");
      }
      break;
    case Context::Computed:
      if (value.type == Scalar::Type::String) {
        // Raw bytes are kept here, and finishComputed converts them once the object closes.
        appendField(m_computedEntries, value.text);
      } else {
        appendField(m_computedEntries, {});
        mismatch("inspected node", "computed", "an object of strings");
      }
      break;
    case Context::Bounds:
      boundsScalar(frame, value);
      break;
    case Context::Root:
    case Context::Skip:
      break;
  }
}

// Each handler owns its own Schema, and every public call forwards to it.
SceneHandler::SceneHandler() : m_schema(std::make_unique<Schema>()) {}

SceneHandler::~SceneHandler() = default;

JsonScanner::Token SceneHandler::take(JsonScanner& scanner) {
  return m_schema->take(scanner);
}

void SceneHandler::noteSyntaxError(const std::string& error) {
  m_schema->noteSyntaxError(error);
}

SceneLine SceneHandler::finish(bool parsed) {
  return m_schema->finish(parsed);
}
