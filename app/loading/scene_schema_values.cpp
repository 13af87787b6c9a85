/*
 * Stores each scalar into the object being built, going by the member that the current frame's key
 * was classified as. A required member sets its bit in frame.seen before its type is checked, so a
 * value of the wrong type reports a mismatch and not also a missing member. Optional members take
 * null to clear them, and unknown members are ignored. Number members accept signed, unsigned and
 * float values alike, while integer members take only signed values or unsigned ones within the
 * signed 64-bit range.
 */
#include "loading/scene_schema.h"

#include <string>

using namespace SceneSchema;

void SceneHandler::Schema::topScalar(Frame& frame, const Scalar& value) {
  const std::string_view key = memberName(frame.member);
  // The request members are read wherever they are; a later member of the
  // same name replaces an earlier one.
  switch (frame.member) {
    case Member::Measure:
      // A wrong-typed request member becomes empty, so "measure":"yes" means the line carries no
      // request.
      m_measure = value.type == Scalar::Type::Boolean ? std::optional<bool>(value.boolean) : std::nullopt;
      break;
    case Member::Text:
      // m_text owns a copy of the bytes, as it is read only in finish().
      m_text = value.type == Scalar::Type::String ? std::optional<std::string>(value.text) : std::nullopt;
      break;
    case Member::Size:
      m_size = value.isNumber() ? std::optional<double>(value.number()) : std::nullopt;
      break;
    case Member::Bold:
      m_bold = value.type == Scalar::Type::Boolean ? std::optional<bool>(value.boolean) : std::nullopt;
      break;
    case Member::Version:
      frame.seen |= kVersion;
      // 3.0 or 18446744073709551615 gives no integer and is a mismatch.
      if (const auto version = value.integer()) {
        m_document.version = *version;
      } else {
        mismatch("scene", key, "an integer");
      }
      break;
    case Member::Title:
      frame.seen |= kTitle;
      if (value.type == Scalar::Type::String) {
        m_document.title = text(value);
      } else {
        mismatch("scene", key, "a string");
      }
      break;
    case Member::Width:
    case Member::Height: {
      const bool width = frame.member == Member::Width;
      frame.seen |= width ? kWidth : kHeight;
      if (value.isNumber()) {
        (width ? m_document.width : m_document.height) = value.number();
      } else {
        mismatch("scene", key, "a number");
      }
      break;
    }
    // Scalars where containers belong set no seen bit, so the member also counts as missing.
    case Member::Commands:
    case Member::Warnings:
      mismatch("scene", key, "an array");
      break;
    case Member::Anchors:
      mismatch("scene", key, "an object of numbers");
      break;
    case Member::Nodes:
      // A null "nodes" drops the list; this member is not required.
      if (value.type == Scalar::Type::Null) {
        m_document.nodes.reset();
      } else {
        mismatch("scene", key, "an array");
      }
      break;
    // Null, true and false are all accepted; the member is not required.
    case Member::InspectorTruncated:
      if (value.type == Scalar::Type::Null) {
        m_document.inspectorTruncated.reset();
      } else if (value.type == Scalar::Type::Boolean) {
        m_document.inspectorTruncated = value.boolean;
      } else {
        mismatch("scene", key, "a boolean");
      }
      break;
    default:
      break;
  }
}

void SceneHandler::Schema::commandScalar(Frame& frame, const Scalar& value) {
  const std::string_view key = memberName(frame.member);
  PaintCommand& c = m_command;
  const bool isNull = value.type == Scalar::Type::Null;
  // The bit is set before the type is checked, so a wrong type is reported only as a mismatch.
  auto number = [&](double& into, unsigned bit) {
    frame.seen |= bit;
    if (value.isNumber()) {
      into = value.number();
    } else {
      mismatch("paint command", key, "a number");
    }
  };
  auto optionalNumber = [&](std::optional<double>& into) {
    if (isNull) {
      into.reset();
    } else if (value.isNumber()) {
      into = value.number();
    } else {
      mismatch("paint command", key, "a number");
    }
  };
  // color() accepts integers 0 through 0xFFFFFFFF: 4294967295 is kept, while -1, 1.5 and
  // 4294967296 are mismatches.
  auto optionalColor = [&](std::optional<quint32>& into) {
    if (isNull) {
      into.reset();
    } else if (const auto color = value.color()) {
      into = *color;
    } else {
      mismatch("paint command", key, "an unsigned 32-bit integer");
    }
  };
  auto optionalString = [&](std::optional<QString>& into) {
    if (isNull) {
      into.reset();
    } else if (value.type == Scalar::Type::String) {
      into = text(value);
    } else {
      mismatch("paint command", key, "a string");
    }
  };
  switch (frame.member) {
    case Member::Kind:
      frame.seen |= kKind;
      if (value.type == Scalar::Type::String) {
        // Kinds repeat across commands, so they share one QString.
        c.kind = interned(value.text);
      } else {
        mismatch("paint command", key, "a string");
      }
      break;
    case Member::X:
      number(c.x, kX);
      break;
    case Member::Y:
      number(c.y, kY);
      break;
    case Member::Width:
      number(c.width, kCommandWidth);
      break;
    case Member::Height:
      number(c.height, kCommandHeight);
      break;
    case Member::Background:
      optionalColor(c.background);
      break;
    case Member::Border:
      optionalColor(c.border);
      break;
    case Member::Color:
      optionalColor(c.color);
      break;
    case Member::BorderWidth:
      optionalNumber(c.borderWidth);
      break;
    case Member::Radius:
      optionalNumber(c.radius);
      break;
    case Member::Size:
      optionalNumber(c.size);
      break;
    case Member::Text:
      // Text over the limit fails with its own message and leaves c.text unchanged; null and
      // non-string values go to optionalString as usual.
      if (value.type == Scalar::Type::String && value.text.size() > kMaxCommandTextBytes) {
        fail("paint command: member \"text\" is longer than " + std::to_string(kMaxCommandTextBytes) + " bytes");
      } else {
        optionalString(c.text);
      }
      break;
    case Member::Href:
      optionalString(c.href);
      break;
    case Member::Bold:
      if (isNull) {
        c.bold.reset();
      } else if (value.type == Scalar::Type::Boolean) {
        c.bold = value.boolean;
      } else {
        mismatch("paint command", key, "a boolean");
      }
      break;
    case Member::ImageId:
      if (isNull) {
        c.imageId.reset();
      } else if (const auto id = value.integer()) {
        c.imageId = *id;
      } else {
        mismatch("paint command", key, "an integer");
      }
      break;
    default:
      break;
  }
}

void SceneHandler::Schema::nodeScalar(Frame& frame, const Scalar& value) {
  const std::string_view key = memberName(frame.member);
  InspectedNode& n = m_node;
  switch (frame.member) {
    case Member::Id:
    case Member::Depth: {
      const bool id = frame.member == Member::Id;
      frame.seen |= id ? kId : kDepth;
      // Both bits are set whatever the type, as with the other required members.
      if (const auto integer = value.integer()) {
        (id ? n.id : n.depth) = *integer;
      } else {
        mismatch("inspected node", key, "an integer");
      }
      break;
    }
    // Parent is optional and sets no bit; null means the node has no parent.
    case Member::Parent:
      if (value.type == Scalar::Type::Null) {
        n.parent.reset();
      } else if (const auto integer = value.integer()) {
        n.parent = *integer;
      } else {
        mismatch("inspected node", key, "an integer");
      }
      break;
    case Member::Name:
    case Member::Text: {
      const bool name = frame.member == Member::Name;
      frame.seen |= name ? kName : kText;
      if (value.type != Scalar::Type::String) {
        mismatch("inspected node", key, "a string");
      } else if (name) {
        // Names repeat across nodes and are interned; text is converted afresh for each node.
        n.name = interned(value.text);
      } else {
        n.text = text(value);
      }
      break;
    }
    case Member::Attributes:
    case Member::Computed:
      mismatch("inspected node", key, "an object of strings");
      break;
    case Member::Bounds:
      // Null clears the bounds; only an object can set them, through the Bounds frame.
      if (value.type == Scalar::Type::Null) {
        n.bounds.reset();
      } else {
        mismatch("inspected node", key, "an object");
      }
      break;
    default:
      break;
  }
}

void SceneHandler::Schema::boundsScalar(Frame& frame, const Scalar& value) {
  double* field = nullptr;
  unsigned bit = 0;
  switch (frame.member) {
    case Member::X:
      field = &m_bounds.x;
      bit = kBoundsX;
      break;
    case Member::Y:
      field = &m_bounds.y;
      bit = kBoundsY;
      break;
    case Member::Width:
      field = &m_bounds.width;
      bit = kBoundsWidth;
      break;
    case Member::Height:
      field = &m_bounds.height;
      bit = kBoundsHeight;
      break;
    // Members other than the four are ignored and set no bit.
    default:
      return;
  }
  frame.seen |= bit;
  if (value.isNumber()) {
    *field = value.number();
  } else {
    mismatch("inspector bounds", memberName(frame.member), "a number");
  }
}
