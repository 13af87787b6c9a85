#include "style/declarations.h"

#include <charconv>
#include <cmath>

#include "dom/node.h"
#include "dom/text.h"
#include "support/renderer_errors.h"
#include "support/wire_contract.h"

namespace kivo_style::parser {

namespace {

using kivo_dom::text::trim_unicode_white_space;

// Warning texts passed to `warn` for a skipped declaration: the first when a piece has no colon,
// the second when the name is unknown or its value fails the property's grammar.
constexpr std::string_view kInvalidDeclaration = "invalid CSS declaration";
constexpr std::string_view kUnsupportedValue = "unsupported CSS property or value";
constexpr std::string_view kImportant = "!important";

// Caps passed as the `max` of `number`: edges and gaps in px, px lengths and px grid tracks,
// percentages, and flex or fr factors. A value above its cap is rejected, not clamped.
constexpr float kMaxEdge = 1024;
constexpr float kMaxLengthPx = 4096;
constexpr float kMaxPercent = 100;
constexpr float kMaxFactor = 1000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only reached after `is_hex_digit` has passed, so the last branch only sees 'A' to 'F'; e.g. 'c'
// gives 12 and 'F' gives 15.
std::uint32_t hex_value(char c) {
  if (is_digit(c)) return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  return static_cast<std::uint32_t>(c - 'A' + 10);
}

// The number in front of a unit suffix; absent when the suffix is missing or
// nothing stands before it.
std::optional<std::string_view> before_suffix(std::string_view text, std::string_view suffix) {
  // The "<=" makes a bare suffix fail, so "px" alone never reaches `number`; "12px" gives "12".
  if (text.size() <= suffix.size() || !text.ends_with(suffix)) return std::nullopt;
  return text.substr(0, text.size() - suffix.size());
}

// Expands one to four edge values to (top, right, bottom, left).
template <class T>
std::array<T, 4> expand_edges(const std::vector<T>& v) {
  // Callers limit their word lists to one to four entries first. The order follows CSS shorthands,
  // e.g. {1, 2, 3} becomes {1, 2, 3, 2} and {1, 2} becomes {1, 2, 1, 2}.
  KIVO_CHECK(!v.empty() && v.size() <= 4);
  switch (v.size()) {
    case 1:
      return {v[0], v[0], v[0], v[0]};
    case 2:
      return {v[0], v[1], v[0], v[1]};
    case 3:
      return {v[0], v[1], v[2], v[1]};
    default:
      return {v[0], v[1], v[2], v[3]};
  }
}

// The first character with the Unicode White_Space property, or the end.
std::size_t find_unicode_white_space(std::string_view text) {
  // `decode_utf8` advances `next` past one encoded character, so `i` always lands on a character
  // start and the returned byte offset is usable with `substr`.
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    if (kivo_dom::text::is_unicode_white_space(kivo_dom::text::decode_utf8(text, next))) return i;
    i = next;
  }
  return text.size();
}

// Used after a repeat group to require white space, or the end, before the next track.
bool starts_with_unicode_white_space(std::string_view text) {
  return !text.empty() && find_unicode_white_space(text) == 0;
}

// "auto" (absent) or a length.
std::optional<std::optional<Length>> length_or(std::string_view text, std::string_view keyword) {
  // An empty outer optional means neither the keyword nor a length; an empty inner one means the
  // keyword. For width, "auto" gives an engaged outer with an empty inner, "50%" gives percent 50
  // and "abc" gives nothing.
  if (text == keyword) return std::optional<Length>();
  if (auto l = length(text)) return std::optional<Length>(*l);
  return std::nullopt;
}

std::optional<Property> make(Property::Value value) { return Property{std::move(value)}; }

// Only the "Npx" form is accepted here, so a unitless "0", which `px` would take, is rejected. The
// minimum is checked separately because `number` has no lower bound.
std::optional<Property> parse_font_size(std::string_view v) {
  const auto digits = before_suffix(v, "px");
  if (!digits) return std::nullopt;
  // The font sizes the application measures are the only ones a page may use.
  const auto n = number(*digits, kivo_wire::kMaxFontSize);
  if (!n || *n < kivo_wire::kMinFontSize) return std::nullopt;
  return make(Property::FontSize{*n});
}

std::optional<Property> parse_font_weight(std::string_view v) {
  // Only two weights can be stored, as a bold flag; "300" or "600" fail and lead to a warning.
  if (v == "400" || v == "normal") return make(Property::FontWeight{false});
  if (v == "700" || v == "bold") return make(Property::FontWeight{true});
  return std::nullopt;
}

std::optional<Property> parse_line_height(std::string_view v) {
  // "normal" is stored as the factor 1.5. A px value is capped at 256, and a unitless factor must
  // lie from 1 to 4, so "0.5" and "0" are rejected.
  if (v == "normal") return make(Property::LineHeight{LineHeight::number(1.5f)});
  if (v.ends_with("px")) {
    const auto p = px(v, 256);
    if (!p) return std::nullopt;
    return make(Property::LineHeight{LineHeight::px(*p)});
  }
  const auto n = number(v, 4);
  if (!n || *n < 1) return std::nullopt;
  return make(Property::LineHeight{LineHeight::number(*n)});
}

std::optional<Property> parse_margin(std::string_view v) {
  const auto ws = words(v);
  if (ws.empty() || ws.size() > 4) return std::nullopt;
  // `values` and `autos` run in parallel so that the same `expand_edges` spreads both. An auto
  // side stores 0 with its flag set; e.g. "10px auto" gives top and bottom 10 with left and right
  // auto.
  std::vector<float> values;
  std::vector<bool> autos;
  for (const auto w : ws) {
    if (w == "auto") {
      values.push_back(0);
      autos.push_back(true);
      continue;
    }
    const auto p = px(w, kMaxEdge);
    if (!p) return std::nullopt;
    values.push_back(*p);
    autos.push_back(false);
  }
  return make(Property::Margin{expand_edges(values), expand_edges(autos)});
}

std::optional<Property> parse_padding(std::string_view v) {
  // Unlike margin, padding has no "auto" keyword, and `edges` rejects it.
  const auto e = edges(v);
  if (!e) return std::nullopt;
  return make(Property::Padding{*e});
}

std::optional<Property> parse_margin_edge(std::string_view v, std::uint8_t edge) {
  // `edge` is 0 to 3 for top, right, bottom, left, as the table rows pass it.
  if (v == "auto") return make(Property::MarginEdge{edge, 0, true});
  const auto p = px(v, kMaxEdge);
  if (!p) return std::nullopt;
  return make(Property::MarginEdge{edge, *p, false});
}

std::optional<Property> parse_padding_edge(std::string_view v, std::uint8_t edge) {
  const auto p = px(v, kMaxEdge);
  if (!p) return std::nullopt;
  return make(Property::PaddingEdge{edge, *p});
}

std::optional<Property> parse_border(std::string_view v) {
  // "0" and "none" both give zero width and the all-zero transparent color. Otherwise the value
  // must be exactly width, "solid" and color in that order; e.g. "1px solid #000" gives width 1
  // and 0x000000FF. Width is capped at 32px.
  if (v == "0" || v == "none") return make(Property::Border{0, 0x00000000});
  const auto ws = words(v);
  if (ws.size() != 3 || ws[1] != "solid") return std::nullopt;
  const auto width = px(ws[0], 32);
  const auto c = color(ws[2]);
  if (!width || !c) return std::nullopt;
  return make(Property::Border{*width, *c});
}

std::optional<Property> parse_display(std::string_view v) {
  if (v == "block") return make(Property::Display{Display::Block});
  if (v == "inline") return make(Property::Display{Display::Inline});
  if (v == "flex") return make(Property::Display{Display::Flex});
  if (v == "grid") return make(Property::Display{Display::Grid});
  if (v == "none") return make(Property::Display{Display::None});
  return std::nullopt;
}

std::optional<Property> parse_box_sizing(std::string_view v) {
  if (v == "content-box") return make(Property::BoxSizing{BoxSizing::ContentBox});
  if (v == "border-box") return make(Property::BoxSizing{BoxSizing::BorderBox});
  return std::nullopt;
}

std::optional<Property> parse_flex(std::string_view v) {
  const auto ws = words(v);
  // A single unitless number sets grow, with shrink 1 and basis 0%; a single length sets the basis
  // with grow and shrink 1. With two words the second is shrink if it is a number, else a basis.
  // With three words the basis may be "auto", which is stored as absent. E.g. "1 200px" gives {1,
  // 1, 200px}.
  const auto zero_percent = std::optional<Length>(Length::percent(0));
  if (ws.size() == 1) {
    const auto w = ws[0];
    if (w == "none") return make(Property::Flex{0, 0, std::nullopt});
    if (w == "auto") return make(Property::Flex{1, 1, std::nullopt});
    if (w == "initial") return make(Property::Flex{0, 1, std::nullopt});
    // `number` is tried before `length`, so "0" reads as grow 0 with basis 0% rather than as a
    // zero length.
    if (const auto n = number(w, kMaxFactor)) return make(Property::Flex{*n, 1, zero_percent});
    if (const auto l = length(w)) return make(Property::Flex{1, 1, *l});
    return std::nullopt;
  }
  if (ws.size() == 2) {
    const auto grow = number(ws[0], kMaxFactor);
    if (!grow) return std::nullopt;
    if (const auto shrink = number(ws[1], kMaxFactor)) {
      return make(Property::Flex{*grow, *shrink, zero_percent});
    }
    if (const auto l = length(ws[1])) return make(Property::Flex{*grow, 1, *l});
    return std::nullopt;
  }
  if (ws.size() == 3) {
    const auto grow = number(ws[0], kMaxFactor);
    const auto shrink = number(ws[1], kMaxFactor);
    const auto basis = length_or(ws[2], "auto");
    if (!grow || !shrink || !basis) return std::nullopt;
    return make(Property::Flex{*grow, *shrink, *basis});
  }
  return std::nullopt;
}

std::optional<Property> parse_gap(std::string_view v) {
  const auto ws = words(v);
  if (ws.empty() || ws.size() > 2) return std::nullopt;
  const auto row = px(ws[0], kMaxEdge);
  // One word sets both axes; "8px 16px" gives row 8 and column 16.
  const auto column = ws.size() == 2 ? px(ws[1], kMaxEdge) : row;
  if (!row || !column) return std::nullopt;
  return make(Property::Gap{*row, *column});
}

std::optional<Property> parse_justify(std::string_view v) {
  // The flex- prefixed aliases map to the same value as "start" and "end".
  if (v == "start" || v == "flex-start") return make(Property::JustifyContent{Justify::Start});
  if (v == "center") return make(Property::JustifyContent{Justify::Center});
  if (v == "end" || v == "flex-end") return make(Property::JustifyContent{Justify::End});
  if (v == "space-between") return make(Property::JustifyContent{Justify::SpaceBetween});
  if (v == "space-around") return make(Property::JustifyContent{Justify::SpaceAround});
  if (v == "space-evenly") return make(Property::JustifyContent{Justify::SpaceEvenly});
  return std::nullopt;
}

// One row of the property table: a name and the grammar of its value.
struct PropertyRow {
  std::string_view name;
  std::optional<Property> (*parse)(std::string_view value);
};

const PropertyRow kProperties[] = {
    {"color",
     [](std::string_view v) {
       const auto c = color(v);
       return c ? make(Property::Color{*c}) : std::nullopt;
     }},
    {"background",
     [](std::string_view v) {
       const auto c = color(v);
       return c ? make(Property::Background{*c}) : std::nullopt;
     }},
    {"background-color",
     [](std::string_view v) {
       const auto c = color(v);
       return c ? make(Property::Background{*c}) : std::nullopt;
     }},
    {"font-size", parse_font_size},
    {"font-weight", parse_font_weight},
    {"line-height", parse_line_height},
    {"margin", parse_margin},
    {"padding", parse_padding},
    {"margin-top", [](std::string_view v) { return parse_margin_edge(v, 0); }},
    {"margin-right", [](std::string_view v) { return parse_margin_edge(v, 1); }},
    {"margin-bottom", [](std::string_view v) { return parse_margin_edge(v, 2); }},
    {"margin-left", [](std::string_view v) { return parse_margin_edge(v, 3); }},
    {"padding-top", [](std::string_view v) { return parse_padding_edge(v, 0); }},
    {"padding-right", [](std::string_view v) { return parse_padding_edge(v, 1); }},
    {"padding-bottom", [](std::string_view v) { return parse_padding_edge(v, 2); }},
    {"padding-left", [](std::string_view v) { return parse_padding_edge(v, 3); }},
    {"border", parse_border},
    {"border-radius",
     [](std::string_view v) {
       // The radius is one px value capped at 128.
       const auto p = px(v, 128);
       return p ? make(Property::BorderRadius{*p}) : std::nullopt;
     }},
    {"width",
     [](std::string_view v) {
       const auto l = length_or(v, "auto");
       return l ? make(Property::Width{*l}) : std::nullopt;
     }},
    {"max-width",
     [](std::string_view v) {
       // For max-width the absent value is spelled "none", not "auto".
       const auto l = length_or(v, "none");
       return l ? make(Property::MaxWidth{*l}) : std::nullopt;
     }},
    {"min-width",
     [](std::string_view v) {
       const auto l = length_or(v, "auto");
       return l ? make(Property::MinWidth{*l}) : std::nullopt;
     }},
    {"height",
     [](std::string_view v) {
       // Height takes only px values up to 8192, not percentages, and "auto" is stored as absent.
       if (v == "auto") return make(Property::Height{std::nullopt});
       const auto p = px(v, 8192);
       return p ? make(Property::Height{*p}) : std::nullopt;
     }},
    {"min-height",
     [](std::string_view v) {
       const auto p = px(v, 8192);
       return p ? make(Property::MinHeight{*p}) : std::nullopt;
     }},
    {"display", parse_display},
    {"box-sizing", parse_box_sizing},
    {"grid-template-columns",
     [](std::string_view v) {
       auto tracks = grid_tracks::list(v);
       return tracks ? make(Property::GridTemplateColumns{std::move(*tracks)}) : std::nullopt;
     }},
    {"flex-direction",
     [](std::string_view v) {
       if (v == "row") return make(Property::FlexDirection{FlexDirection::Row});
       if (v == "column") return make(Property::FlexDirection{FlexDirection::Column});
       // Built explicitly because this lambda has several return statements, and they must all
       // deduce the same type; a bare `std::nullopt` would not.
       return std::optional<Property>();
     }},
    {"flex-wrap",
     [](std::string_view v) {
       if (v == "nowrap") return make(Property::FlexWrap{FlexWrap::NoWrap});
       if (v == "wrap") return make(Property::FlexWrap{FlexWrap::Wrap});
       return std::optional<Property>();
     }},
    {"flex-grow",
     [](std::string_view v) {
       const auto n = number(v, kMaxFactor);
       return n ? make(Property::FlexGrow{*n}) : std::nullopt;
     }},
    {"flex-shrink",
     [](std::string_view v) {
       const auto n = number(v, kMaxFactor);
       return n ? make(Property::FlexShrink{*n}) : std::nullopt;
     }},
    {"flex-basis",
     [](std::string_view v) {
       const auto l = length_or(v, "auto");
       return l ? make(Property::FlexBasis{*l}) : std::nullopt;
     }},
    {"flex", parse_flex},
    {"gap", parse_gap},
    {"row-gap",
     [](std::string_view v) {
       const auto p = px(v, kMaxEdge);
       // The first field is 0 for the row axis and 1 for the column axis, matching the order of
       // `Gap`.
       return p ? make(Property::GapAxis{0, *p}) : std::nullopt;
     }},
    {"column-gap",
     [](std::string_view v) {
       const auto p = px(v, kMaxEdge);
       return p ? make(Property::GapAxis{1, *p}) : std::nullopt;
     }},
    {"align-items",
     [](std::string_view v) {
       const auto a = align(v);
       return a ? make(Property::AlignItems{*a}) : std::nullopt;
     }},
    {"align-self",
     [](std::string_view v) {
       // "auto" is stored as an absent alignment, so it is not one of `align`'s values.
       if (v == "auto") return make(Property::AlignSelf{std::nullopt});
       const auto a = align(v);
       return a ? make(Property::AlignSelf{*a}) : std::nullopt;
     }},
    {"justify-content", parse_justify},
};

}  // namespace

// Splits only on ASCII white space, unlike the Unicode-aware trimming elsewhere. Runs of spaces
// produce no empty words; " 1px  2px " gives "1px" and "2px".
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && kivo_dom::text::is_ascii_white_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !kivo_dom::text::is_ascii_white_space(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// Only digits and at most one dot are allowed, so signs, exponents and spaces fail before
// `from_chars`, and results are never negative. A lone "." fails because it has no digit.
std::optional<float> number(std::string_view text, float max) {
  if (text.empty()) return std::nullopt;
  std::size_t dots = 0;
  std::size_t digits = 0;
  // This flag tells an overflow from an underflow when `from_chars` reports out of range: "9"
  // repeated many times sets it, while "0.0…01" does not.
  bool nonzero_integer_digit = false;
  for (const char c : text) {
    if (c == '.') {
      ++dots;
    } else if (is_digit(c)) {
      ++digits;
      if (dots == 0 && c != '0') nonzero_integer_digit = true;
    } else {
      return std::nullopt;
    }
  }
  if (dots > 1 || digits == 0) return std::nullopt;
  float value = 0;
  // `end` must reach the end of the text, so a partially read number is rejected too.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Out of range is either an overflow (a value of at least 1, which rounds
    // to infinity) or an underflow below the smallest subnormal, which rounds
    // to zero.
    if (nonzero_integer_digit) return std::nullopt;
    value = 0;
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  // The comparison uses the value already rounded to f32, as layout sees it.
  if (!std::isfinite(value) || value > max) return std::nullopt;
  return value;
}

std::optional<float> px(std::string_view text, float max) {
  // A bare "0" is the only unitless value accepted; "5" fails, while "0px" passes through the
  // suffix path.
  if (text == "0") return 0.0f;
  const auto digits = before_suffix(text, "px");
  if (!digits) return std::nullopt;
  return number(*digits, max);
}

std::optional<Length> length(std::string_view text) {
  // As in `px`, a unitless "0" is taken as zero px; percentages are capped at 100 and px at 4096.
  if (text == "0") return Length::px(0);
  if (const auto digits = before_suffix(text, "px")) {
    const auto n = number(*digits, kMaxLengthPx);
    if (!n) return std::nullopt;
    return Length::px(*n);
  }
  if (const auto digits = before_suffix(text, "%")) {
    const auto n = number(*digits, kMaxPercent);
    if (!n) return std::nullopt;
    return Length::percent(*n);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> color(std::string_view text) {
  struct Keyword {
    std::string_view name;
    std::uint32_t value;
  };
  // Values are packed as 0xRRGGBBAA with alpha in the low byte, the same layout the hex branch
  // produces.
  static constexpr Keyword kKeywords[] = {
      {"black", 0x000000FF},  {"white", 0xFFFFFFFF},         {"gray", 0x808080FF},
      {"grey", 0x808080FF},   {"red", 0xFF0000FF},           {"green", 0x008000FF},
      {"blue", 0x0000FFFF},   {"purple", 0x800080FF},        {"rebeccapurple", 0x663399FF},
      {"transparent", 0x00000000},
  };
  // Names must match exactly, so only lowercase keywords match; `declarations` lowercases values
  // before this runs.
  for (const auto& k : kKeywords) {
    if (text == k.name) return k.value;
  }
  if (text.empty() || text.front() != '#') return std::nullopt;
  const std::string_view hex = text.substr(1);
  if (hex.size() != 3 && hex.size() != 6) return std::nullopt;
  for (const char c : hex) {
    if (!is_hex_digit(c)) return std::nullopt;
  }
  std::uint32_t rgb = 0;
  if (hex.size() == 3) {
    // Each short digit becomes a full byte by multiplying by 17 (0xF * 17 = 0xFF); e.g. "#f80"
    // gives rgb 0xFF8800.
    for (const char c : hex) rgb = (rgb << 8) | (hex_value(c) * 17);
  } else {
    for (const char c : hex) rgb = (rgb << 4) | hex_value(c);
  }
  // Moves rgb into the top 24 bits and sets alpha to 0xFF, so every hex color is opaque; "#f80"
  // ends as 0xFF8800FF.
  return (rgb << 8) | 0xFF;
}

std::optional<std::array<float, 4>> edges(std::string_view text) {
  const auto ws = words(text);
  // Every word must be a px value within `kMaxEdge`; a keyword such as "auto" fails the whole
  // list.
  if (ws.empty() || ws.size() > 4) return std::nullopt;
  std::vector<float> values;
  for (const auto w : ws) {
    const auto p = px(w, kMaxEdge);
    if (!p) return std::nullopt;
    values.push_back(*p);
  }
  return expand_edges(values);
}

std::optional<Align> align(std::string_view text) {
  if (text == "start" || text == "flex-start") return Align::Start;
  if (text == "center") return Align::Center;
  if (text == "end" || text == "flex-end") return Align::End;
  if (text == "stretch") return Align::Stretch;
  return std::nullopt;
}

namespace grid_tracks {

std::optional<Track> track(std::string_view text) {
  // A unitless "0" is a zero px track, and px tracks may be zero, but fr tracks must be above
  // zero, so "0fr" fails.
  if (text == "0") return Track::px(0);
  if (const auto digits = before_suffix(text, "fr")) {
    const auto n = number(*digits, kMaxFactor);
    if (!n || *n <= 0) return std::nullopt;
    return Track::fr(*n);
  }
  if (const auto digits = before_suffix(text, "px")) {
    const auto n = number(*digits, kMaxLengthPx);
    if (!n) return std::nullopt;
    return Track::px(*n);
  }
  return std::nullopt;
}

namespace {

constexpr std::string_view kRepeat = "repeat(";

// Reads one repeat(count, tracks...) group at the start of `rest`, appends its
// tracks and advances `rest` past the ")"; false when the group is invalid.
bool read_repeat(std::string_view& rest, std::vector<Track>& tracks) {
  // The search starts after "repeat(", and the first ")" found ends the group.
  const std::size_t close = rest.find(')', kRepeat.size());
  if (close == std::string_view::npos) return false;
  const std::string_view argument = rest.substr(kRepeat.size(), close - kRepeat.size());
  const std::size_t comma = argument.find(',');
  if (comma == std::string_view::npos) return false;
  // The count is the text before the first comma, trimmed of Unicode white space, and must lie
  // from 1 to `kMaxTracks`.
  const auto count = syntax::unsigned_decimal(trim_unicode_white_space(argument.substr(0, comma)));
  if (!count || *count < 1 || *count > kMaxTracks) return false;
  const auto ws = words(argument.substr(comma + 1));
  if (ws.empty()) return false;
  // Checked before anything is appended, so a long word list never allocates.
  if (tracks.size() + *count * ws.size() > kMaxTracks) return false;
  std::vector<Track> group;
  for (const auto w : ws) {
    const auto t = track(w);
    if (!t) return false;
    group.push_back(*t);
  }
  // The group is appended `count` times; "repeat(2, 1fr 100px)" adds 1fr, 100px, 1fr, 100px.
  for (std::uint64_t i = 0; i < *count; ++i) tracks.insert(tracks.end(), group.begin(), group.end());
  const std::string_view after = rest.substr(close + 1);
  // Text directly after ")" must begin with white space, so "repeat(2, 1fr)1fr" fails. `rest` is
  // only advanced on success.
  if (!after.empty() && !starts_with_unicode_white_space(after)) return false;
  rest = after;
  return true;
}

}  // namespace

std::optional<std::vector<Track>> list(std::string_view text) {
  std::vector<Track> tracks;
  // Trimming here and after each step means every pass starts at a non-space character. "repeat("
  // is matched case-sensitively, which works because values arrive lowercased.
  std::string_view rest = trim_unicode_white_space(text);
  while (!rest.empty()) {
    if (rest.starts_with(kRepeat)) {
      if (!read_repeat(rest, tracks)) return std::nullopt;
    } else {
      // A plain track runs to the next Unicode white space, so "1fr,2fr" is read as one word and
      // fails in `track`.
      const std::size_t end = find_unicode_white_space(rest);
      const auto t = track(rest.substr(0, end));
      if (!t) return std::nullopt;
      tracks.push_back(*t);
      rest = rest.substr(end);
    }
    // Checked after every step, so a long list of plain tracks stops as soon as it passes the cap.
    if (tracks.size() > kMaxTracks) return std::nullopt;
    rest = trim_unicode_white_space(rest);
  }
  // Empty or all-space input gives no tracks and is rejected.
  if (tracks.empty()) return std::nullopt;
  return tracks;
}

}  // namespace grid_tracks

std::optional<Property> property(std::string_view name, std::string_view value) {
  for (const auto& row : kProperties) {
    // The first matching row decides the result; an unknown name gives nothing, which
    // `declarations` reports as unsupported.
    if (row.name == name) return row.parse(value);
  }
  return std::nullopt;
}

kivo_dom::Result<std::vector<Declaration>, std::string> declarations(std::string_view text,
                                                                     WarningList& warnings) {
  // 1. Remove comments. A text without "/*" has none (a rule body from a
  // style sheet never has: the sheet's comments are already gone), so it is
  // read as it is instead of through a copy.
  std::string cleaned;
  std::string_view rest = text;
  if (text.find("/*") != std::string_view::npos) {
    // On failure the macro returns the error from `remove_comments`. `cleaned` lives for the whole
    // call because `rest`, and every piece cut from it, views into it.
    KIVO_TRY_ASSIGN(cleaned, syntax::remove_comments(text));
    rest = cleaned;
  }

  // 2. Read the pieces between top-level ";" one by one.
  std::vector<Declaration> out;
  std::size_t pieces = 0;
  while (!rest.empty()) {
    // Empty pieces count too, so "a;;;" uses four; reaching the limit fails the whole call instead
    // of keeping a prefix.
    if (pieces == kMaxDeclarationPieces) {
      return kivo_dom::err(kivo_wire::renderer_error_message(kivo_wire::RendererError::CssDeclarationLimit));
    }
    // An error from `boundary` is returned at once. When no top-level ";" is found, the remaining
    // text is the last piece.
    KIVO_TRY_ASSIGN(const std::optional<std::size_t> stop, syntax::boundary(rest, ";"));
    std::string_view piece = rest;
    if (stop) {
      piece = rest.substr(0, *stop);
      rest = rest.substr(*stop + 1);
    } else {
      rest = {};
    }
    ++pieces;

    piece = trim_unicode_white_space(piece);
    if (piece.empty()) continue;
    // Only the first colon splits, so values may contain further colons.
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) {
      warn(warnings, kInvalidDeclaration);
      continue;
    }
    // Both sides become lowercased copies. `value` views into `lowered`, which must stay alive
    // until `property` returns.
    const std::string name = kivo_dom::ascii_lowercase(trim_unicode_white_space(piece.substr(0, colon)));
    const std::string lowered = kivo_dom::ascii_lowercase(trim_unicode_white_space(piece.substr(colon + 1)));
    std::string_view value = lowered;
    bool important = false;
    // The marker is matched after lowercasing and only at the very end; "red !IMPORTANT" gives
    // value "red" and important true. A value that is only "!important" leaves an empty value,
    // which no grammar accepts.
    if (value.size() >= kImportant.size() && value.ends_with(kImportant)) {
      value = trim_unicode_white_space(value.substr(0, value.size() - kImportant.size()));
      important = true;
    }
    auto parsed = property(name, value);
    if (!parsed) {
      warn(warnings, kUnsupportedValue);
      continue;
    }
    // Every accepted declaration is kept in source order, including repeats of the same name.
    out.push_back(Declaration{std::move(*parsed), important});
  }
  return out;
}

}  // namespace kivo_style::parser
