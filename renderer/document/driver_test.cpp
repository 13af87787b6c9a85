// The driver in-process, without the sandbox: the file source and the order in
// which arguments, the sandbox hook and input are handled.
#include "document/driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kivo_document {
namespace {

// Each test gets its own directory from mkdtemp, and TearDown removes it with everything in it, so
// the files, links and FIFO the tests make never outlive the test.
class FileSource : public testing::Test {
 protected:
  void SetUp() override {
    char dir_template[] = "/tmp/kivo-driver-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so after the call dir_template holds the real
    // directory's path, which m_dir keeps.
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    m_dir = dir_template;
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  std::string write_file(const std::string& name, const std::string& content) {
    const std::string path = m_dir + "/" + name;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned; binary mode keeps NUL and 0xE9 bytes as they are.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string path(const std::string& name) const { return m_dir + "/" + name; }

  struct Outcome {
    std::string out;
    std::string err;  // empty on success
  };
  // Puts the program path in front, so callers pass only SOURCE [WIDTH]. The reader is empty, so a
  // run that reached standard input would fail, and err stays empty exactly when run succeeded.
  static Outcome run_with(std::vector<std::string> args) {
    args.insert(args.begin(), "kivo-document");
    Reader input = Reader::from_bytes("");
    kivo_json::StringOutput output;
    auto r = run(args, input, output);
    return {output.text, r ? std::string() : r.error().display()};
  }

  std::string m_dir;
};

const std::string kHelloBlocks = "{\"version\":1,\"blocks\":[{\"heading\":0,\"text\":\"Hello\"}]}\n";

TEST_F(FileSource, RegularFileIsRead) {
  const Outcome o = run_with({write_file("page.html", "<p>Hello</p>")});
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, kHelloBlocks);
}

// Width "0" selects the manifest, which for plain text is the empty one; the second run has no
// width and fails on size before any parsing.
TEST_F(FileSource, SizeBoundIsExactlyOneMebibyte) {
  // One mebibyte of text is accepted whole; one byte more is refused.
  const Outcome at_limit = run_with({write_file("limit.html", std::string(1'048'576, 'a')), "0"});
  EXPECT_EQ(at_limit.err, "");
  EXPECT_EQ(at_limit.out, "{\"resources\":[],\"base\":null,\"limited\":false}\n");
  const Outcome over = run_with({write_file("over.html", std::string(1'048'577, 'a'))});
  EXPECT_EQ(over.err, "HTML file exceeds 1 MiB");
  EXPECT_EQ(over.out, "");
  // Read directly to show the whole mebibyte comes back, not cut by the 1,048,577-byte read bound.
  auto content = read_file_source(path("limit.html"));
  ASSERT_TRUE(content.ok());
  EXPECT_EQ(content->size(), 1'048'576u);
}

TEST_F(FileSource, LinksAreFollowed) {
  write_file("page.html", "<p>Hello</p>");
  ASSERT_EQ(::symlink(path("page.html").c_str(), path("link.html").c_str()), 0);
  ASSERT_EQ(::symlink(m_dir.c_str(), path("dir-link").c_str()), 0);
  ASSERT_EQ(::symlink(path("missing").c_str(), path("dangling").c_str()), 0);
  EXPECT_EQ(run_with({path("link.html")}).out, kHelloBlocks);
  // The link to the directory resolves and is refused as not regular; the dangling link fails in
  // the system call itself with ENOENT.
  EXPECT_EQ(run_with({path("dir-link")}).err, "expected a regular file");
  EXPECT_EQ(run_with({path("dangling")}).err, "No such file or directory (os error 2)");
}

TEST_F(FileSource, OnlyRegularFilesAreRead) {
  // A FIFO without a writer would block a plain open or read forever.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  EXPECT_EQ(run_with({path("fifo")}).err, "expected a regular file");
  EXPECT_EQ(run_with({m_dir}).err, "expected a regular file");
  EXPECT_EQ(run_with({"/dev/null"}).err, "expected a regular file");
  EXPECT_EQ(run_with({path("missing.html")}).err, "No such file or directory (os error 2)");
  EXPECT_EQ(run_with({""}).err, "No such file or directory (os error 2)");
  // A path that goes through a FIFO as if it were a directory fails with ENOTDIR.
  EXPECT_EQ(run_with({path("fifo") + "/x"}).err, "Not a directory (os error 20)");
}

TEST_F(FileSource, FileStartingWithTheMagicIsAnEnvelope) {
  const std::string html = "<p>Hello</p>";
  // The 8-byte magic "KIVO-R1\0", then a 4-byte big-endian length (three zero bytes and the byte
  // 12), then the 12 bytes of HTML.
  const std::string envelope = std::string("KIVO-R1\0\0\0\0", 11) + static_cast<char>(html.size()) + html;
  EXPECT_EQ(run_with({write_file("envelope.bin", envelope)}).out, kHelloBlocks);
  // Only two of the four length bytes follow the magic, so the short read reports the reader's
  // error.
  EXPECT_EQ(run_with({write_file("bad.bin", std::string("KIVO-R1\0", 8) + "\0\0")}).err,
            "failed to fill whole buffer");
  // The lone 0xE9 byte is not valid UTF-8, and the run refuses it with the envelope's message.
  EXPECT_EQ(run_with({write_file("latin1.html", "<p>caf\xe9</p>")}).err, "Invalid or oversized resource envelope");
}

// Cases whose arguments fail never call the hook. The two valid ones call it, and its refusal
// becomes the run's error. On the /dev/null case this refusal comes before any stat of the path.
TEST(Run, SandboxHookComesAfterTheArgumentsAndBeforeInput) {
  struct Case {
    std::vector<std::string> args;
    bool hook_called;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"kivo-document"}, false, "expected one local HTML file"},
      {{"kivo-document", "--stdin", "x"}, false, "invalid float literal"},
      {{"kivo-document", "--stdin", ""}, false, "cannot parse float from empty string"},
      {{"kivo-document", "--stdin", "0", "1"}, false, "expected file and optional viewport width"},
      {{"kivo-document", "--stdin", "x", "1"}, false, "invalid float literal"},
      {{"kivo-document", "--stdin"}, true, "refused by the test"},
      {{"kivo-document", "/dev/null", "0"}, true, "refused by the test"},
  };
  for (const Case& c : cases) {
    // A fresh zero-length frame for each case; reading its four bytes afterwards proves that
    // neither an argument error nor the hook consumed any input.
    Reader input = Reader::from_bytes(std::string("\0\0\0\0", 4));
    kivo_json::StringOutput output;
    bool called = false;
    auto r = run(c.args, input, output, [&]() -> kivo_dom::Result<void, RunError> {
      called = true;
      return kivo_dom::err(RunError::message("refused by the test"));
    });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(called, c.hook_called) << c.args.size();
    EXPECT_EQ(r.error().display(), c.err);
    // Input stays unread: the frame is still there afterwards.
    char length[4];
    EXPECT_TRUE(input.read_exact(length, 4).ok());
  }
}

TEST(Run, HelpAndVersionAreAnsweredOnlyAlone) {
  const struct {
    std::vector<std::string> args;
    bool answered;
  } cases[] = {
      {{"kivo-document", "--help"}, true},
      {{"kivo-document", "--version"}, true},
      {{"kivo-document"}, false},
      {{"kivo-document", "--stdin", "--help"}, false},
      {{"kivo-document", "--version", "--help"}, false},
      {{"kivo-document", "--help", "0"}, false},
      {{"kivo-document", "--HELP"}, false},
  };
  for (const auto& c : cases) {
    // On failure, the message names the case by its argument count and last argument.
    EXPECT_EQ(information_text(c.args).has_value(), c.answered) << c.args.size() << " " << c.args.back();
  }
}

TEST(Run, FinishedHookSeesTheWholeOutputAndOnlyOnSuccess) {
  // The length 0x0c is 12, the size of "<p>Hello</p>", so the frame is 4 + 12 = 16 bytes.
  const std::string frame = std::string("\0\0\0\x0c<p>Hello</p>", 16);
  Reader input = Reader::from_bytes(frame);
  kivo_json::StringOutput output;
  std::string seen;
  int calls = 0;
  auto r = run({"kivo-document", "--stdin"}, input, output, {}, [&] {
    seen = output.text;
    ++calls;
  });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, kHelloBlocks);

  // Ten bytes are the 4-byte length and 6 of its 12 payload bytes. The read fails, finished is not
  // called, and calls stays at 1.
  Reader truncated = Reader::from_bytes(frame.substr(0, 10));
  auto failed = run({"kivo-document", "--stdin"}, truncated, output, {}, [&] { ++calls; });
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(calls, 1);
}

TEST(Run, ErrorKindsAreKept) {
  Reader input = Reader::from_bytes("");
  kivo_json::StringOutput output;
  // The width fails before any input, so the same empty reader is still unread for the next run,
  // which fails reading the length.
  auto width = run({"kivo-document", "--stdin", ""}, input, output);
  EXPECT_EQ(width.error().kind, RunError::Kind::FloatParse);
  auto frame = run({"kivo-document", "--stdin"}, input, output);
  EXPECT_EQ(frame.error().kind, RunError::Kind::Io);
  EXPECT_EQ(frame.error().display(), "failed to fill whole buffer");
  // Length 5 covers "<p>\0>", and the NUL makes the parser fail. Output stays empty through all
  // three runs because each fails before writing.
  Reader with_nul = Reader::from_bytes(std::string("\0\0\0\x05<p>\0>", 9));
  auto parse = run({"kivo-document", "--stdin"}, with_nul, output);
  EXPECT_EQ(parse.error().kind, RunError::Kind::Parse);
  EXPECT_EQ(output.text, "");
}

}  // namespace
}  // namespace kivo_document
