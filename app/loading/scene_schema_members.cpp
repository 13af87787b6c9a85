/*
 * Maps member keys to Member values and back. classify switches on a key's length first, so the
 * key is compared only with the names of that length, and `is` compares bytes without needing a
 * terminator. The mapping ignores context: "width" is Member::Width in the top object, a command
 * and bounds alike, and each context decides which members it reads. memberName is the reverse,
 * used to name members in error messages.
 */
#include "loading/scene_schema.h"

namespace SceneSchema {

namespace {

// True when `key`, already known to be as long as `name`, is `name`.
template <std::size_t N>
bool is(std::string_view key, const char (&name)[N]) {
  // N - 1 leaves out the literal's terminating NUL. The caller's length switch ensures key has N -
  // 1 bytes: "kind" has N = 5 and is compared only when key.size() is 4.
  return std::memcmp(key.data(), name, N - 1) == 0;
}

}  // namespace

Member classify(std::string_view key) {
  // Keys of a length no name has, such as 3 or 9, fall through to Other without any comparison.
  switch (key.size()) {
    case 1:
      if (is(key, "x")) return Member::X;
      if (is(key, "y")) return Member::Y;
      break;
    case 2:
      if (is(key, "id")) return Member::Id;
      break;
    case 4:
      if (is(key, "kind")) return Member::Kind;
      if (is(key, "text")) return Member::Text;
      if (is(key, "size")) return Member::Size;
      if (is(key, "bold")) return Member::Bold;
      if (is(key, "name")) return Member::Name;
      if (is(key, "href")) return Member::Href;
      break;
    case 5:
      if (is(key, "width")) return Member::Width;
      if (is(key, "title")) return Member::Title;
      if (is(key, "color")) return Member::Color;
      if (is(key, "depth")) return Member::Depth;
      if (is(key, "nodes")) return Member::Nodes;
      break;
    case 6:
      if (is(key, "height")) return Member::Height;
      if (is(key, "border")) return Member::Border;
      if (is(key, "radius")) return Member::Radius;
      if (is(key, "parent")) return Member::Parent;
      if (is(key, "bounds")) return Member::Bounds;
      break;
    case 7:
      if (is(key, "version")) return Member::Version;
      if (is(key, "measure")) return Member::Measure;
      if (is(key, "anchors")) return Member::Anchors;
      if (is(key, "imageId")) return Member::ImageId;
      break;
    case 8:
      if (is(key, "commands")) return Member::Commands;
      if (is(key, "warnings")) return Member::Warnings;
      if (is(key, "computed")) return Member::Computed;
      break;
    case 10:
      if (is(key, "background")) return Member::Background;
      if (is(key, "attributes")) return Member::Attributes;
      break;
    case 11:
      if (is(key, "borderWidth")) return Member::BorderWidth;
      break;
    case 18:
      if (is(key, "inspectorTruncated")) return Member::InspectorTruncated;
      break;
    default:
      break;
  }
  return Member::Other;
}

// The text of a known member's name.
std::string_view memberName(Member member) {
  // For every name listed in classify, memberName(classify(k)) gives k back.
  switch (member) {
    case Member::Version: return "version";
    case Member::Title: return "title";
    case Member::Width: return "width";
    case Member::Height: return "height";
    case Member::Commands: return "commands";
    case Member::Warnings: return "warnings";
    case Member::Anchors: return "anchors";
    case Member::Nodes: return "nodes";
    case Member::InspectorTruncated: return "inspectorTruncated";
    case Member::Measure: return "measure";
    case Member::Text: return "text";
    case Member::Size: return "size";
    case Member::Bold: return "bold";
    case Member::Kind: return "kind";
    case Member::X: return "x";
    case Member::Y: return "y";
    case Member::Background: return "background";
    case Member::Border: return "border";
    case Member::BorderWidth: return "borderWidth";
    case Member::Radius: return "radius";
    case Member::Color: return "color";
    case Member::Href: return "href";
    case Member::ImageId: return "imageId";
    case Member::Id: return "id";
    case Member::Depth: return "depth";
    case Member::Parent: return "parent";
    case Member::Name: return "name";
    case Member::Attributes: return "attributes";
    case Member::Computed: return "computed";
    case Member::Bounds: return "bounds";
    case Member::Other: break;
  }
  // Other has no name; callers only use the text for members they know.
  return {};
}

}  // namespace SceneSchema
