/*
 * Checks both directions of the error table: every entry's written line is classified back as its
 * own kind, even with more output after it. It also checks that no two kinds share a text, that
 * the three line builders keep their exact wire form, and that lines which only resemble a table
 * line are Unknown. The static_assert shows the classifier also runs at compile time.
 */
#include "support/renderer_errors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

using kivo_wire::classify_renderer_error;
using kivo_wire::RendererError;
using kivo_wire::RendererErrorLine;
using kivo_wire::RendererErrorShape;

// The line the renderer writes for one entry of the table.
std::string written_line(const RendererErrorLine& entry) {
  // One sample line per shape; the AtByte byte 300053 is what the first test expects back as the
  // digits "300053".
  switch (entry.shape) {
    case RendererErrorShape::Fixed:
      return std::string(entry.text);
    case RendererErrorShape::AtByte:
      return kivo_wire::renderer_error_at_byte(entry.error, 300053);
    case RendererErrorShape::System:
      return kivo_wire::system_error_line("Broken pipe", 32);
    case RendererErrorShape::Sandbox:
      return kivo_wire::sandbox_error_line("landlock_restrict_self", "Operation not permitted", 1);
  }
  // Reached only if the shape holds a value outside the four enumerators; the line is then empty.
  return {};
}

static_assert(classify_renderer_error("CSS rule limit exceeded").error == RendererError::CssRuleLimit);

TEST(RendererErrors, EveryWrittenLineReadsBackAsItsOwnKind) {
  for (const RendererErrorLine& entry : kivo_wire::kRendererErrorLines) {
    const std::string line = written_line(entry);
    SCOPED_TRACE(line);
    // Only the text before the first line feed is classified, so a trailing line feed or later
    // output must not change the kind.
    for (const std::string& received : {line, line + "\n", line + "\nmore output"}) {
      const kivo_wire::ClassifiedRendererError read = classify_renderer_error(received);
      EXPECT_EQ(read.error, entry.error);
      // Only an AtByte line carries digits; every other kind reads back an empty byte.
      EXPECT_EQ(read.byte, entry.shape == RendererErrorShape::AtByte ? "300053" : "");
    }
  }
}

TEST(RendererErrors, NoTwoKindsShareAText) {
  std::set<std::string_view> texts;
  for (const RendererErrorLine& entry : kivo_wire::kRendererErrorLines) {
    // The System entry's text is empty, so it would fail the non-empty check and is the one entry
    // left out.
    if (entry.shape == RendererErrorShape::System) continue;
    EXPECT_FALSE(entry.text.empty()) << static_cast<int>(entry.error);
    EXPECT_TRUE(texts.insert(entry.text).second) << entry.text;
  }
}

TEST(RendererErrors, PatternedLinesKeepTheirWireForm) {
  EXPECT_EQ(kivo_wire::renderer_error_at_byte(RendererError::HtmlNodeLimit, 300053),
            "node limit exceeded at byte 300053");
  EXPECT_EQ(kivo_wire::system_error_line("Broken pipe", 32), "Broken pipe (os error 32)");
  EXPECT_EQ(kivo_wire::sandbox_error_line("seccomp", "Invalid argument", 22),
            "cannot enter the renderer sandbox: seccomp: Invalid argument (os error 22)");
}

TEST(RendererErrors, LinesThatOnlyResembleOneAreUnknown) {
  // Each line misses one rule: a trailing space after the digits fails the digit check, a Fixed
  // text with " at byte" must match whole, and "sandboxes" fails because a colon must follow the
  // sandbox text directly.
  const char* const lines[] = {
      "",
      "paint command limit exceeded soon",
      " paint command limit exceeded",
      "Paint command limit exceeded",
      "node limit exceeded",
      "node limit exceeded at byte ",
      "node limit exceeded at byte twelve",
      "node limit exceeded at byte -1",
      "node limit exceeded at byte 12 ",
      "CSS rule limit exceeded at byte 12",
      "Broken pipe (os error )",
      "Broken pipe (os error 32",
      "Broken pipe (os error x2)",
      "cannot enter the renderer sandbox",
      "cannot enter the renderer sandboxes: seccomp",
      "internal invariant violated: something",
  };
  for (const char* line : lines) {
    EXPECT_EQ(classify_renderer_error(line).error, RendererError::Unknown) << line;
  }
}

}  // namespace
