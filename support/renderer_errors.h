// The renderer's error lines: the one line kivo-document writes to standard
// error when a run fails, and the kind of failure each line stands for. The
// renderer writes every line from this table and the application reads every
// line back into its kind here, so a text changed on one side is changed on
// both. Standard C++ only, and usable at compile time.
//
// A line has one of four shapes:
//   Fixed      the text alone: "CSS rule limit exceeded"
//   AtByte     the text and the byte of the HTML text where the parser
//              stopped: "node limit exceeded at byte 300053"
//   System     a system error: "Broken pipe (os error 32)"
//   Sandbox    the sandbox could not be entered: "cannot enter the renderer
//              sandbox: seccomp: Invalid argument (os error 22)"
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace kivo_wire {

enum class RendererError : std::uint8_t {
  // The command line.
  NoSource,
  SurplusArgument,
  EmptyNumber,
  InvalidNumber,
  // The input and the streams.
  FrameTooLarge,
  FileTooLarge,
  NotRegularFile,
  NulInFileName,
  InvalidEnvelope,
  InputEnded,
  OutputRefused,
  System,
  Sandbox,
  // The HTML parser.
  HtmlInputLimit,
  HtmlNodeLimit,
  HtmlDepthLimit,
  HtmlUnsupportedSyntax,
  HtmlUnsupportedElement,
  HtmlInvalidCharacterReference,
  HtmlUnexpectedClosingTag,
  HtmlUnclosedElement,
  HtmlUnexpectedEnd,
  HtmlNul,
  HtmlTreeInvariant,
  // The styles.
  CssTooLarge,
  InlineCssTooLarge,
  StyleDepth,
  CssRuleLimit,
  CssDeclarationLimit,
  CssAtRuleDepth,
  CssNestingBudget,
  CssMatchingBudget,
  CssNestedDeclarations,
  CssMissingOpenBrace,
  CssMissingCloseBrace,
  CssUnclosedComment,
  CssUnbalancedDelimiters,
  CssUnclosedConstruct,
  InvalidDom,
  InvalidStyleViewport,
  // The layout.
  InvalidViewportWidth,
  MissingComputedStyle,
  MissingNode,
  LayoutDepth,
  IntrinsicLayoutDepth,
  DocumentHeight,
  LinkTargetTooLong,
  PaintCommandLimit,
  PaintDataBudget,
  MeasurementLimit,
  InvalidMeasurement,
  FlexItemBudget,
  MissingFlexItem,
  MissingIntrinsicNode,
  GridTrackBudget,
  GridItemBudget,
  MissingGridItem,
  // The text-width answers.
  AnswerNotUtf8,
  IncompleteAnswer,
  // The output.
  NonFiniteSceneNumber,
  // A line that is none of the above.
  Unknown,
};

enum class RendererErrorShape : std::uint8_t { Fixed, AtByte, System, Sandbox };

struct RendererErrorLine {
  RendererError error;
  RendererErrorShape shape;
  // The fixed text; for AtByte the text before " at byte ", for Sandbox the
  // text before ": <step>: <system error>", for System nothing.
  std::string_view text;
};

inline constexpr std::string_view kAtByte = " at byte ";
inline constexpr std::string_view kOsErrorOpen = " (os error ";

// Every line the renderer writes, in the order of RendererError.
inline constexpr RendererErrorLine kRendererErrorLines[] = {
    {RendererError::NoSource, RendererErrorShape::Fixed, "expected one local HTML file"},
    {RendererError::SurplusArgument, RendererErrorShape::Fixed, "expected file and optional viewport width"},
    {RendererError::EmptyNumber, RendererErrorShape::Fixed, "cannot parse float from empty string"},
    {RendererError::InvalidNumber, RendererErrorShape::Fixed, "invalid float literal"},

    {RendererError::FrameTooLarge, RendererErrorShape::Fixed, "HTML input exceeds 1 MiB"},
    {RendererError::FileTooLarge, RendererErrorShape::Fixed, "HTML file exceeds 1 MiB"},
    {RendererError::NotRegularFile, RendererErrorShape::Fixed, "expected a regular file"},
    {RendererError::NulInFileName, RendererErrorShape::Fixed, "file name contained an unexpected NUL byte"},
    {RendererError::InvalidEnvelope, RendererErrorShape::Fixed, "Invalid or oversized resource envelope"},
    {RendererError::InputEnded, RendererErrorShape::Fixed, "failed to fill whole buffer"},
    {RendererError::OutputRefused, RendererErrorShape::Fixed, "failed to write whole buffer"},
    {RendererError::System, RendererErrorShape::System, ""},
    {RendererError::Sandbox, RendererErrorShape::Sandbox, "cannot enter the renderer sandbox"},

    {RendererError::HtmlInputLimit, RendererErrorShape::AtByte, "input byte limit exceeded"},
    {RendererError::HtmlNodeLimit, RendererErrorShape::AtByte, "node limit exceeded"},
    {RendererError::HtmlDepthLimit, RendererErrorShape::AtByte, "element depth limit exceeded"},
    {RendererError::HtmlUnsupportedSyntax, RendererErrorShape::AtByte, "syntax is outside the supported HTML subset"},
    {RendererError::HtmlUnsupportedElement, RendererErrorShape::AtByte,
     "element is outside the supported HTML subset"},
    {RendererError::HtmlInvalidCharacterReference, RendererErrorShape::AtByte,
     "invalid or unsupported character reference"},
    {RendererError::HtmlUnexpectedClosingTag, RendererErrorShape::AtByte,
     "closing tag does not match the open element"},
    {RendererError::HtmlUnclosedElement, RendererErrorShape::AtByte, "element is not closed"},
    {RendererError::HtmlUnexpectedEnd, RendererErrorShape::AtByte, "unexpected end of input"},
    {RendererError::HtmlNul, RendererErrorShape::AtByte, "NUL is not supported"},
    {RendererError::HtmlTreeInvariant, RendererErrorShape::AtByte, "internal document tree invariant violated"},

    {RendererError::CssTooLarge, RendererErrorShape::Fixed, "CSS exceeds 64 KiB"},
    {RendererError::InlineCssTooLarge, RendererErrorShape::Fixed, "inline CSS exceeds 8 KiB"},
    {RendererError::StyleDepth, RendererErrorShape::Fixed, "style depth exceeds 128"},
    {RendererError::CssRuleLimit, RendererErrorShape::Fixed, "CSS rule limit exceeded"},
    {RendererError::CssDeclarationLimit, RendererErrorShape::Fixed, "CSS declaration limit exceeded"},
    {RendererError::CssAtRuleDepth, RendererErrorShape::Fixed, "CSS at-rule depth exceeded"},
    {RendererError::CssNestingBudget, RendererErrorShape::Fixed, "CSS nesting budget exceeded"},
    {RendererError::CssMatchingBudget, RendererErrorShape::Fixed, "CSS matching budget exceeded"},
    {RendererError::CssNestedDeclarations, RendererErrorShape::Fixed, "nested CSS declarations are not supported"},
    {RendererError::CssMissingOpenBrace, RendererErrorShape::Fixed, "CSS rule is missing '{'"},
    {RendererError::CssMissingCloseBrace, RendererErrorShape::Fixed, "CSS rule is missing '}'"},
    {RendererError::CssUnclosedComment, RendererErrorShape::Fixed, "unclosed CSS comment"},
    {RendererError::CssUnbalancedDelimiters, RendererErrorShape::Fixed, "unbalanced CSS delimiters"},
    {RendererError::CssUnclosedConstruct, RendererErrorShape::Fixed, "unclosed CSS construct"},
    {RendererError::InvalidDom, RendererErrorShape::Fixed, "invalid DOM"},
    {RendererError::InvalidStyleViewport, RendererErrorShape::Fixed, "invalid style viewport"},

    {RendererError::InvalidViewportWidth, RendererErrorShape::Fixed,
     "viewport width must be 160\xE2\x80\x93" "8192 px"},
    {RendererError::MissingComputedStyle, RendererErrorShape::Fixed, "missing computed style"},
    {RendererError::MissingNode, RendererErrorShape::Fixed, "missing node"},
    {RendererError::LayoutDepth, RendererErrorShape::Fixed, "layout depth limit exceeded"},
    {RendererError::IntrinsicLayoutDepth, RendererErrorShape::Fixed, "intrinsic layout depth limit exceeded"},
    {RendererError::DocumentHeight, RendererErrorShape::Fixed, "document height limit exceeded"},
    {RendererError::LinkTargetTooLong, RendererErrorShape::Fixed, "link target exceeds 4 KiB"},
    {RendererError::PaintCommandLimit, RendererErrorShape::Fixed, "paint command limit exceeded"},
    {RendererError::PaintDataBudget, RendererErrorShape::Fixed, "paint data budget exceeded"},
    {RendererError::MeasurementLimit, RendererErrorShape::Fixed, "text measurement limit exceeded"},
    {RendererError::InvalidMeasurement, RendererErrorShape::Fixed, "invalid text measurement"},
    {RendererError::FlexItemBudget, RendererErrorShape::Fixed, "flex item budget exceeded"},
    {RendererError::MissingFlexItem, RendererErrorShape::Fixed, "missing flex item"},
    {RendererError::MissingIntrinsicNode, RendererErrorShape::Fixed, "missing intrinsic node"},
    {RendererError::GridTrackBudget, RendererErrorShape::Fixed, "grid track budget exceeded"},
    {RendererError::GridItemBudget, RendererErrorShape::Fixed, "grid item budget exceeded"},
    {RendererError::MissingGridItem, RendererErrorShape::Fixed, "missing grid item"},

    {RendererError::AnswerNotUtf8, RendererErrorShape::Fixed, "stream did not contain valid UTF-8"},
    {RendererError::IncompleteAnswer, RendererErrorShape::Fixed, "incomplete measurement response"},

    {RendererError::NonFiniteSceneNumber, RendererErrorShape::Fixed, "scene number is not finite"},
};

inline constexpr std::size_t kRendererErrorCount = static_cast<std::size_t>(RendererError::Unknown);
static_assert(std::size(kRendererErrorLines) == kRendererErrorCount, "one line for every kind");

namespace detail {
constexpr bool lines_in_kind_order() {
  for (std::size_t i = 0; i < kRendererErrorCount; ++i) {
    if (static_cast<std::size_t>(kRendererErrorLines[i].error) != i) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::lines_in_kind_order(), "each kind's line at the kind's own index");

// Unknown's entry: an empty Fixed text.
inline constexpr RendererErrorLine kUnknownRendererError{RendererError::Unknown, RendererErrorShape::Fixed, ""};

// The table's entry of `error`.
constexpr const RendererErrorLine& renderer_error_line(RendererError error) {
  const auto index = static_cast<std::size_t>(error);
  return index < kRendererErrorCount ? kRendererErrorLines[index] : kUnknownRendererError;
}

// The fixed text of `error`: the whole line for a Fixed one.
constexpr std::string_view renderer_error_text(RendererError error) { return renderer_error_line(error).text; }

// The line of a Fixed error, as a string.
inline std::string renderer_error_message(RendererError error) { return std::string(renderer_error_text(error)); }

// "<text> at byte <byte>", the line of an AtByte error.
inline std::string renderer_error_at_byte(RendererError error, std::uint64_t byte) {
  std::string line(renderer_error_text(error));
  line += kAtByte;
  line += std::to_string(byte);
  return line;
}

// "<description> (os error <code>)", the line of a system error.
inline std::string system_error_line(std::string_view description, int code) {
  std::string line(description);
  line += kOsErrorOpen;
  line += std::to_string(code);
  line += ')';
  return line;
}

// "cannot enter the renderer sandbox: <step>: <description> (os error <code>)".
inline std::string sandbox_error_line(std::string_view step, std::string_view description, int code) {
  std::string line(renderer_error_text(RendererError::Sandbox));
  line += ": ";
  line += step;
  line += ": ";
  line += system_error_line(description, code);
  return line;
}

// What an error line says: its kind and, for an AtByte line, the byte's
// decimal digits as written.
struct ClassifiedRendererError {
  RendererError error = RendererError::Unknown;
  std::string_view byte;
};

namespace detail {

constexpr bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The digits of "<head> (os error <digits>)" when `line` ends that way.
constexpr bool ends_with_os_error(std::string_view line) {
  if (line.empty() || line.back() != ')') return false;
  const std::size_t open = line.rfind(kOsErrorOpen);
  if (open == std::string_view::npos) return false;
  const std::size_t digits = open + kOsErrorOpen.size();
  return all_digits(line.substr(digits, line.size() - 1 - digits));
}

}  // namespace detail

// The kind of the error line `line`; only its first line counts (the
// renderer ends it with a line feed). A line this table does not hold, or
// only begins like one, is Unknown.
constexpr ClassifiedRendererError classify_renderer_error(std::string_view line) {
  if (const std::size_t end = line.find('\n'); end != std::string_view::npos) line = line.substr(0, end);
  // 1. The sandbox's lines, which end like a system error.
  const std::string_view sandbox = renderer_error_text(RendererError::Sandbox);
  if (line.size() > sandbox.size() && line.substr(0, sandbox.size()) == sandbox && line[sandbox.size()] == ':') {
    return {RendererError::Sandbox, {}};
  }
  // 2. A fixed text, or a text and the byte the parser stopped at.
  for (const RendererErrorLine& entry : kRendererErrorLines) {
    if (entry.shape == RendererErrorShape::Fixed && line == entry.text) return {entry.error, {}};
    if (entry.shape == RendererErrorShape::AtByte && line.size() > entry.text.size() + kAtByte.size() &&
        line.substr(0, entry.text.size()) == entry.text && line.substr(entry.text.size(), kAtByte.size()) == kAtByte) {
      const std::string_view byte = line.substr(entry.text.size() + kAtByte.size());
      if (detail::all_digits(byte)) return {entry.error, byte};
    }
  }
  // 3. The system's own errors on the renderer's streams.
  if (detail::ends_with_os_error(line)) return {RendererError::System, {}};
  return {};
}

}  // namespace kivo_wire
