/*
 * Turns each HTML parse error kind into its renderer error text: message gives the fixed text
 * alone, and ParseError::display adds the byte offset where parsing stopped. Both go through
 * line_of, so a kind and its displayed line always share one wording.
 */
#include "html/error.h"

#include "dom/result.h"
#include "support/renderer_errors.h"

namespace kivo_html {
namespace {

using kivo_wire::RendererError;

RendererError line_of(ParseErrorKind kind) {
  // The switch has no default, so a kind added to ParseErrorKind without a case here can be
  // flagged by the compiler's switch warnings.
  switch (kind) {
    case ParseErrorKind::InputLimitExceeded:
      return RendererError::HtmlInputLimit;
    case ParseErrorKind::NodeLimitExceeded:
      return RendererError::HtmlNodeLimit;
    case ParseErrorKind::DepthLimitExceeded:
      return RendererError::HtmlDepthLimit;
    case ParseErrorKind::UnsupportedSyntax:
      return RendererError::HtmlUnsupportedSyntax;
    case ParseErrorKind::UnsupportedElement:
      return RendererError::HtmlUnsupportedElement;
    case ParseErrorKind::InvalidCharacterReference:
      return RendererError::HtmlInvalidCharacterReference;
    case ParseErrorKind::UnexpectedClosingTag:
      return RendererError::HtmlUnexpectedClosingTag;
    case ParseErrorKind::UnclosedElement:
      return RendererError::HtmlUnclosedElement;
    case ParseErrorKind::UnexpectedEnd:
      return RendererError::HtmlUnexpectedEnd;
    case ParseErrorKind::InvalidCharacter:
      return RendererError::HtmlNul;
    case ParseErrorKind::DomInvariantViolation:
      return RendererError::HtmlTreeInvariant;
  }
  // Reached only by a value outside the listed kinds, for example one cast from an integer.
  kivo_dom::fail_invariant("unknown ParseErrorKind");
}

}  // namespace

std::string_view message(ParseErrorKind kind) { return kivo_wire::renderer_error_text(line_of(kind)); }

std::string ParseError::display() const { return kivo_wire::renderer_error_at_byte(line_of(kind), offset); }

}  // namespace kivo_html
