/*
 * Checks DisplayText::oneLine against a table of named cases, one parameterized test per case.
 * Each test compares the result with the expected text and checks that a second pass with the same
 * limit changes nothing. A separate test builds a title whose words are split by line breaks, tabs
 * and spaces, and checks the cut at sixty characters.
 */
#include "base/display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// One input text, the limit passed to oneLine (-1 for none) and the exact UTF-16 text expected;
// the name becomes the test's suffix, so each name must be unique and a valid test name.
struct OneLineCase {
  const char* name;
  std::u16string_view text;
  qsizetype limit;
  std::u16string_view shown;
};

// The texts are sv literals so that an embedded U+0000, as in the nul case, stays part of the text
// instead of ending it.
const OneLineCase kCases[] = {
    // Line breaks and the white space around them.
    {"line_feed", u"GCC 12 Release Series\n- G"sv, -1, u"GCC 12 Release Series - G"sv},
    {"run_of_line_feeds_and_spaces", u"A  \n\n   B"sv, -1, u"A B"sv},
    {"cr_lf", u"A\r\nB"sv, -1, u"A B"sv},
    {"lone_cr", u"A\rB"sv, -1, u"A B"sv},
    {"tab", u"A\tB"sv, -1, u"A B"sv},
    {"vertical_tab_and_form_feed", u"A\v\fB"sv, -1, u"A B"sv},
    {"next_line_u0085", u"A\u0085B"sv, -1, u"A B"sv},
    {"line_and_paragraph_separators", u"A\u2028B\u2029C"sv, -1, u"A B C"sv},
    {"breaks_at_both_ends_dropped", u"\n\t A \r\n"sv, -1, u"A"sv},
    {"only_breaks", u"\n\r\n\t"sv, -1, u""sv},
    {"inner_spaces_kept", u"A   B"sv, -1, u"A   B"sv},
    {"spaces_at_the_ends_kept", u" A "sv, -1, u" A "sv},
    {"no_break_space_kept", u"A\u00A0\u00A0B"sv, -1, u"A\u00A0\u00A0B"sv},
    {"no_break_space_in_a_broken_run", u"A\u00A0\nB"sv, -1, u"A B"sv},
    // Controls that are not white space.
    {"c0_controls", u"A\u0001\u0008\u001B[31mB\u001F"sv, -1, u"A[31mB"sv},
    {"nul", u"A\u0000B"sv, -1, u"AB"sv},
    {"del_and_c1_controls", u"A\u007F\u0080\u009B\u009FB"sv, -1, u"AB"sv},
    {"control_inside_a_run_of_breaks", u"A\n\u0007\nB"sv, -1, u"A B"sv},
    {"control_between_spaces", u"A \u0007 B"sv, -1, u"A  B"sv},
    // Marks that set the direction of what follows.
    {"right_to_left_override", u"\u202Egnp.exe"sv, -1, u"gnp.exe"sv},
    {"embeddings_overrides_and_pop", u"\u202AA\u202BB\u202CC\u202DD\u202EE"sv, -1, u"ABCDE"sv},
    {"isolates", u"\u2066A\u2067B\u2068C\u2069"sv, -1, u"ABC"sv},
    {"marks", u"\u200EA\u200FB\u061C"sv, -1, u"AB"sv},
    {"hebrew_text_stays", u"\u05E9\u05DC\u05D5\u05DD"sv, -1, u"\u05E9\u05DC\u05D5\u05DD"sv},
    {"joiner_stays", u"\U0001F469\u200D\U0001F4BB"sv, -1, u"\U0001F469\u200D\U0001F4BB"sv},
    // The cut, in user-perceived characters of what is shown.
    {"cut_after_the_runs_are_joined", u"A\n\n\n\nB\n\n\n\nC"sv, 3, u"A B"sv},
    {"hidden_characters_do_not_count", u"\u202E\u202E\u202EABCD"sv, 2, u"AB"sv},
    {"combining_mark_stays_with_its_letter", u"ab\u0065\u0301cd"sv, 3, u"ab\u0065\u0301"sv},
    {"mark_joined_to_its_letter_once_a_control_goes", u"ab\u0065\u0007\u0301cd"sv, 3, u"ab\u0065\u0301"sv},
    {"flag_is_one_character", u"a\U0001F1F9\U0001F1F7b"sv, 2, u"a\U0001F1F9\U0001F1F7"sv},
    {"family_is_one_character", u"\U0001F468\u200D\U0001F469\u200D\U0001F467x"sv, 1,
     u"\U0001F468\u200D\U0001F469\u200D\U0001F467"sv},
    {"shorter_than_the_limit", u"abc"sv, 60, u"abc"sv},
    {"limit_zero", u"abc"sv, 0, u""sv},
    {"empty", u""sv, 60, u""sv},
};

class OneLine : public testing::TestWithParam<OneLineCase> {};

TEST_P(OneLine, ShowsTheTextOnOneLine) {
  const OneLineCase& c = GetParam();
  // The QString is built from the view's length, not from a terminator, for the same reason.
  const QString shown = DisplayText::oneLine(QString::fromUtf16(c.text.data(), qsizetype(c.text.size())), c.limit);
  EXPECT_EQ(shown.toStdU16String(), std::u16string(c.shown));
  // What is shown is shown the same way again.
  EXPECT_EQ(DisplayText::oneLine(shown, c.limit), shown);
}

// The fourth argument names each instance after its case, so a failure report shows which text
// failed.
INSTANTIATE_TEST_SUITE_P(Texts, OneLine, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OneLineCase>& info) { return std::string(info.param.name); });

// A tab's title is the first 60 characters of what the window shows of the
// page's title, whatever the page's markup put between its words.
TEST(OneLineLimit, SixtyCharactersOfWhatIsShown) {
  QString title;
  // Each word adds "ab", two line feeds, a tab and two spaces; the run holds breaks, so it shrinks
  // to one space, giving "ab " per word, and the limit of 60 ends just after the twentieth word's
  // space.
  for (int word = 0; word < 40; ++word) title += QStringLiteral("ab\n\n\t  ");
  const QString shown = DisplayText::oneLine(title, 60);
  EXPECT_EQ(shown.size(), 60);
  EXPECT_EQ(shown, QStringLiteral("ab ").repeated(20));
  EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
}

}  // namespace
