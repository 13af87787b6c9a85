// Fuzz target: the renderer's whole run from its standard input, in process
// and without the sandbox. The first byte picks the mode (presentation,
// manifest, or a scene at one of a few widths) and who writes the frame's
// length:
//
//   mode 0-3 (and every byte that is 0-3 modulo 8): the rest is the page,
//     then, after the first kAnswersMark in it, the measurement answers; the
//     target frames the page itself, so a mutation that grows or shrinks the
//     page keeps its frame whole and real-sized pages reach the exchange;
//   mode 4-7 (4-7 modulo 8): the rest is standard input as it is (length,
//     payload, answers), for the frames whose length lies: too short, too
//     long, over the limit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "document/driver.h"
#include "document/reader.h"
#include "json/io.h"
#include "json_check.h"
#include "support/frame_length.h"

namespace {

// Where a page that the target frames ends and its answers begin: bytes that
// no real page or envelope holds (a mutation that puts them into a page only
// cuts it short).
constexpr std::string_view kAnswersMark("\0answers\0", 9);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::vector<std::vector<std::string>> kArguments = {
      {"kivo-document", "--stdin"},
      {"kivo-document", "--stdin", "0"},
      {"kivo-document", "--stdin", "800"},
      {"kivo-document", "--stdin", "160"},
  };
  const auto& args = kArguments[data[0] % kArguments.size()];
  const bool framed_by_target = data[0] % (2 * kArguments.size()) < kArguments.size();
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string bytes;
  if (framed_by_target) {
    const std::size_t mark = rest.find(kAnswersMark);
    const std::string_view page = rest.substr(0, mark);
    bytes = kivo_wire::be32(static_cast<std::uint32_t>(page.size()));
    bytes += page;
    if (mark != std::string_view::npos) bytes += rest.substr(mark + kAnswersMark.size());
  } else {
    bytes = rest;
  }
  auto input = kivo_document::Reader::from_bytes(std::move(bytes));
  kivo_json::StringOutput out;
  auto result = kivo_document::run(args, input, out);
  if (!result) {
    if (result.error().text.empty()) std::abort();
    // A failed run may have written complete measurement requests, nothing else.
    if (out.text.empty()) return 0;
  }
  if (auto error = kivo_fuzz::json_lines_error(out.text)) {
    std::fprintf(stderr, "renderer output is malformed: %s\n", error->c_str());
    std::abort();
  }
  // Requests come first, one per line; a successful scene ends with the one scene line.
  const bool scene = args.size() == 3 && args[2] != "0";
  std::size_t start = 0;
  while (start < out.text.size()) {
    const std::size_t end = out.text.find('\n', start);
    const bool last = end + 1 == out.text.size();
    const std::string_view line(out.text.data() + start, end - start);
    if (scene && !(last && result)) KIVO_CHECK(line.rfind("{\"measure\":true,", 0) == 0);
    if (scene && last && result) KIVO_CHECK(line.rfind("{\"version\":2,", 0) == 0);
    start = end + 1;
  }
  return 0;
}
