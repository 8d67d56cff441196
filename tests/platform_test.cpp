// The platform layer's file services. The INI table runs against the build's real reader:
// natively the text reader, under Wine KERNEL32 itself, so both must give the same answers.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/doubles/temp_dir.hpp"
#include "platform/os.hpp"

namespace tessaline::test {
namespace {

using namespace std::string_literals;

// Runs the file services behind SystemPlatform() on real files and compares what they return with
// expected answers. Each INI row sets up a path, makes one read into a guarded buffer, then checks
// the returned length, the text, the closing zero and the bytes past the end. The search tests
// share one helper that collects and sorts the reported names. The reading tests check the result
// together with the output vector, which must be empty after a failure. Every test makes its own
// TempDir, so files from one cannot influence another.
enum class Place { kFile, kNoFile, kNoFolder, kFolder };

// One read and its answer. The expected text also gives the expected return value, its length
// without the closing zero, so a row needs no separate count.
struct ProfileCase {
  const char* name;
  // Decides what the path points at before the read; the text below is written only for kFile and
  // ignored for the other places.
  Place place;
  // A row with a NUL in its text needs the s suffix on the literal, because a plain literal would
  // be converted only up to its first NUL.
  std::string text;  // file content, NULs allowed
  const char* section;
  const char* key;
  const char* defaultValue;
  // Capacity handed to the reader, closing zero included: 2 leaves room for one character, so "12"
  // comes back as "1".
  uint32_t size;
  std::string expected;
};

const std::string kT = "[Tessaline]\n";

// Rows that look alike pin different rules. A quoted "abcdef" gives abcde for size 6 and again for
// size 7, and needs 8 to come back whole; a reader that dropped the quotes first and cut
// afterwards would fail the row of size 7. A missing file still has its default unquoted, but a
// missing folder, or a folder in the file's place, returns the default with its quotes. Only the
// first section of a name is searched, so a key in its second copy gives the default.
const std::vector<ProfileCase>& ProfileCases() {
  // Some literals are split after an escape because a hex or octal escape also takes the digits
  // that follow: "\x1a" joined to "1" would be read as the single escape \x1a1. Joining such
  // pieces into one literal changes the bytes under test or stops the build.
  static const std::vector<ProfileCase> cases = {
      {"plain", Place::kFile, kT + "Walk=0.5\n", "Tessaline", "Walk", "d", 32, "0.5"},
      {"key in other case", Place::kFile, kT + "Walk=0.5\n", "Tessaline", "wALK", "d", 32, "0.5"},
      {"section in other case", Place::kFile, "[TESSALINE]\nwalk=0.5\n", "tessaline", "Walk", "d",
       32, "0.5"},
      {"missing key", Place::kFile, kT + "Walk=0.5\n", "Tessaline", "Run", "dflt", 32, "dflt"},
      {"key in another section", Place::kFile, "[Other]\nWalk=0.5\n" + kT, "Tessaline", "Walk", "d",
       32, "d"},
      {"blanks around key and value", Place::kFile, kT + "  Walk \t=\t 0.5 \t\n", "Tessaline",
       "Walk", "d", 32, "0.5"},
      {"blanks around the asked names", Place::kFile, kT + "Walk=0.5\n", " Tessaline ", " Walk ",
       "d", 32, "0.5"},
      {"blanks inside the brackets", Place::kFile, "[ \tTessaline\v ]\nWalk=1\n", "Tessaline",
       "Walk", "d", 32, "1"},
      {"indented header and key", Place::kFile, "   [Tessaline]   \n   Walk=1\n", "Tessaline",
       "Walk", "d", 32, "1"},
      {"Ctrl-Z counts as a blank", Place::kFile,
       kT + "\x1aWalk=\x1a"
            "1\x1a\n",
       "Tessaline", "Walk", "d", 32, "1"},
      {"blank inside a key", Place::kFile, kT + "Wa lk=1\n", "Tessaline", "Walk", "d", 32, "d"},
      {"double quotes dropped", Place::kFile, kT + "Walk=\"0.5\"\n", "Tessaline", "Walk", "d", 32,
       "0.5"},
      {"single quotes dropped", Place::kFile, kT + "Walk='x y'\n", "Tessaline", "Walk", "d", 32,
       "x y"},
      {"quotes inside blanks", Place::kFile, kT + "Walk= \" x \" \n", "Tessaline", "Walk", "d", 32,
       " x "},
      {"opening quote alone stays", Place::kFile, kT + "Walk=\"abc\n", "Tessaline", "Walk", "d", 32,
       "\"abc"},
      {"closing quote alone stays", Place::kFile, kT + "Walk=abc\"\n", "Tessaline", "Walk", "d", 32,
       "abc\""},
      {"mixed quotes stay", Place::kFile, kT + "Walk=\"a'\n", "Tessaline", "Walk", "d", 32, "\"a'"},
      {"one quote character stays", Place::kFile, kT + "Walk=\"\n", "Tessaline", "Walk", "d", 32,
       "\""},
      {"empty quotes", Place::kFile, kT + "Walk=\"\"\n", "Tessaline", "Walk", "d", 32, ""},
      {"quoted value cut before its quote", Place::kFile, kT + "Walk=\"abcdef\"\n", "Tessaline",
       "Walk", "d", 6, "abcde"},
      {"quoted value cut on its quote", Place::kFile, kT + "Walk=\"abcdef\"\n", "Tessaline", "Walk",
       "d", 7, "abcde"},
      {"quoted value just fitting", Place::kFile, kT + "Walk=\"abcdef\"\n", "Tessaline", "Walk",
       "d", 8, "abcdef"},
      {"inline comment is part of the value", Place::kFile, kT + "Walk=0.5 ; note\n", "Tessaline",
       "Walk", "d", 32, "0.5 ; note"},
      {"quotes before an inline comment stay", Place::kFile, kT + "Walk=\"1\" ; c\n", "Tessaline",
       "Walk", "d", 32, "\"1\" ; c"},
      {"first of a duplicated key", Place::kFile, kT + "Walk=1\nWalk=2\n", "Tessaline", "Walk", "d",
       32, "1"},
      {"only the first section of a name", Place::kFile,
       kT + "Walk=1\n[Other]\nx=1\n" + kT + "Walk=2\nRun=3\n", "Tessaline", "Run", "d", 32, "d"},
      {"semicolon line is an ordinary key", Place::kFile, kT + ";Walk=1\nWalk=3\n", "Tessaline",
       ";Walk", "d", 32, "1"},
      {"key after a semicolon line", Place::kFile, kT + ";Walk=1\nWalk=3\n", "Tessaline", "Walk",
       "d", 32, "3"},
      {"hash line is an ordinary key", Place::kFile, kT + "# Run=2\n", "Tessaline", "Run", "d", 32,
       "d"},
      {"CRLF lines", Place::kFile, "[Tessaline]\r\nWalk=0.5\r\nRun=0.7\r\n", "Tessaline", "Run",
       "d", 32, "0.7"},
      {"CR lines", Place::kFile, "[Tessaline]\rWalk=0.5\rRun=0.7\r", "Tessaline", "Run", "d", 32,
       "0.7"},
      {"no final line end", Place::kFile, kT + "Walk=1", "Tessaline", "Walk", "d", 32, "1"},
      {"line without '=' gives the default", Place::kFile, kT + "Walk\nWalk=2\n", "Tessaline",
       "Walk", "d", 32, "d"},
      {"empty value", Place::kFile, kT + "Walk=\n", "Tessaline", "Walk", "d", 32, ""},
      {"blank value", Place::kFile, kT + "Walk=  \t \n", "Tessaline", "Walk", "d", 32, ""},
      {"first '=' splits", Place::kFile, kT + "Walk==1=2\n", "Tessaline", "Walk", "d", 32, "=1=2"},
      {"NUL ends a value", Place::kFile,
       kT + "Walk=1\0"
            "2\n"s,
       "Tessaline", "Walk", "d", 32, "1"},
      {"NUL ends a key", Place::kFile, kT + "Ru\0n=3\n"s, "Tessaline", "Ru", "d", 32, "3"},
      {"40 characters into 32 bytes", Place::kFile,
       kT + "Walk=1234567890123456789012345678901234567890\n", "Tessaline", "Walk", "d", 32,
       "1234567890123456789012345678901"},
      {"into 2 bytes", Place::kFile, kT + "Walk=12\n", "Tessaline", "Walk", "d", 2, "1"},
      {"into 1 byte", Place::kFile, kT + "Walk=12\n", "Tessaline", "Walk", "d", 1, ""},
      {"into 0 bytes", Place::kFile, kT + "Walk=12\n", "Tessaline", "Walk", "d", 0, ""},
      {"keys before any section", Place::kFile, "Walk=1\n" + kT, "", "Walk", "d", 32, "1"},
      {"header without ']' is a key", Place::kFile, "Walk=1\n[Tessaline\nRun=2\n", "", "Run", "d",
       32, "2"},
      {"text after the ']'", Place::kFile, "[Tessaline] ; c\nWalk=1\n", "Tessaline", "Walk", "d",
       32, "1"},
      {"the last ']' closes the name", Place::kFile, "[[Tessaline]]\nWalk=1\n", "[Tessaline]",
       "Walk", "d", 32, "1"},
      {"UTF-8 byte-order mark", Place::kFile, "\xef\xbb\xbf" + kT + "Walk=1\n", "Tessaline", "Walk",
       "d", 32, "1"},
      {"UTF-16 file", Place::kFile,
       "\xff\xfe[\0T\0e\0s\0s\0a\0l\0i\0n\0e\0]\0\r\0\n\0W\0a\0l\0k\0=\0\xac\x20"
       "5\0\r\0\n\0"s,
       "Tessaline", "Walk", "d", 32,
       "\x80"
       "5"},
      {"default cut to size", Place::kFile, kT, "Tessaline", "Walk", "abcdefgh", 4, "abc"},
      {"trailing spaces of the default dropped", Place::kFile, kT, "Tessaline", "Walk", "ab  ", 32,
       "ab"},
      {"a tab ends the default's trailing spaces", Place::kFile, kT, "Tessaline", "Walk", "ab \t",
       32, "ab \t"},
      {"all-space default keeps one", Place::kFile, kT, "Tessaline", "Walk", "   ", 32, " "},
      {"quoted default", Place::kFile, kT, "Tessaline", "Walk", "\"q\"", 32, "q"},
      {"empty file", Place::kFile, "", "Tessaline", "Walk", "dflt", 32, "dflt"},
      {"missing file", Place::kNoFile, "", "Tessaline", "Walk", "dflt", 32, "dflt"},
      {"missing file, quoted default", Place::kNoFile, "", "Tessaline", "Walk", "\"q\"", 32, "q"},
      {"missing file, default cut", Place::kNoFile, "", "Tessaline", "Walk", "abcdefgh", 4, "abc"},
      {"missing folder", Place::kNoFolder, "", "Tessaline", "Walk", "dflt", 32, "dflt"},
      {"missing folder, quoted default kept", Place::kNoFolder, "", "Tessaline", "Walk", "\"q\"",
       32, "\"q\""},
      {"missing folder, default cut", Place::kNoFolder, "", "Tessaline", "Walk", "ab  cdef", 4,
       "ab "},
      {"a folder instead of the file", Place::kFolder, "", "Tessaline", "Walk", "\"q\"", 32,
       "\"q\""},
  };
  return cases;
}

TEST(ProfileString, MatchesTheWindowsReader) {
  TempDir dir;
  const auto& cases = ProfileCases();
  // The index goes into the file name, so a new row gets its own file wherever it is inserted.
  for (size_t i = 0; i < cases.size(); ++i) {
    const ProfileCase& c = cases[i];
    SCOPED_TRACE(c.name);
    // A file of its own for each case: the Windows reader caches what it read last.
    std::string file = "case" + std::to_string(i) + ".ini";
    std::string path = dir.Path(file);
    // For kNoFile nothing is created, so the path names an absent file in a folder that exists.
    // That differs from kNoFolder, where the parent is absent too, and the table expects different
    // handling of the default for the two.
    switch (c.place) {
      case Place::kFile:
        dir.Write(file, c.text);
        break;
      case Place::kNoFile:
        break;
      case Place::kNoFolder:
        path = dir.Path("absent" + std::to_string(i) + "/Tessaline.ini");
        break;
      case Place::kFolder:
        dir.MakeFolder(file);
        break;
    }
    // Guard bytes after the buffer show any write past its size.
    std::vector<char> buffer(c.size + 8, '#');
    // The reader is told c.size, not the buffer's full length, so the last 8 bytes are outside
    // what it may write.
    uint32_t got = SystemPlatform().ReadProfileString(c.section, c.key, c.defaultValue,
                                                      buffer.data(), c.size, path.c_str());
    // The count leaves out the closing zero: 40 characters read into 32 bytes must return 31.
    EXPECT_EQ(got, c.expected.size());
    // With size 0 there is no room even for the closing zero, so only the returned 0 and the
    // untouched guard bytes can be checked.
    if (c.size > 0) {
      // Must come before the next two checks, which use the count as a length and an index. Being
      // an ASSERT, it leaves the whole test, so the rows after a failing one do not run.
      ASSERT_LT(got, c.size);
      EXPECT_EQ(std::string(buffer.data(), got), c.expected);
      EXPECT_EQ(buffer[got], '\0');
    }
    // The guard starts at c.size; for size 0 it is the entire buffer.
    EXPECT_EQ(std::string(buffer.data() + c.size, 8), std::string(8, '#'));
  }
}

// Each reported name is copied into a string inside the callback, so the result does not depend on
// how long the reported pointer stays valid.
std::vector<std::string> Found(const std::string& search) {
  std::vector<std::string> names;
  SystemPlatform().FindFiles(search, [&](const char* name) { names.push_back(name); });
  // Folder listings come in no fixed order. The sort is by byte value, which puts capitals first,
  // and expected lists must be written in that order.
  std::sort(names.begin(), names.end());
  return names;
}

// The star may match nothing, so walk_l_.wav counts. The rejected names each break one end of the
// pattern: walk_left.wav lacks the second underscore, xwalk_l_1.wav has a character in front, and
// walk_l_d.wav.bak goes on after the suffix.
TEST(FindFiles, WildcardMatchesPrefixSuffixAndAnyCase) {
  TempDir dir;
  for (const char* name : {"walk_l.wav", "walk_l_d.wav.bak", "walk_left.wav", "walk_l_.wav",
                           "WALK_L_A.WAV", "Walk_L_C.Wav", "walk_r_1.wav", "xwalk_l_1.wav"}) {
    dir.Write(name, "RIFF");
  }
  EXPECT_EQ(Found(dir.Path("walk_l_*.wav")),
            (std::vector<std::string>{"WALK_L_A.WAV", "Walk_L_C.Wav", "walk_l_.wav"}));
}

// An absent folder and an existing empty one must look the same to the caller: the callback is not
// called for either.
TEST(FindFiles, MissingFolderGivesNothing) {
  TempDir dir;
  EXPECT_TRUE(Found(dir.Path("absent/walk_l_*.wav")).empty());
  dir.MakeFolder("empty");
  EXPECT_TRUE(Found(dir.Path("empty/walk_l_*.wav")).empty());
}

TEST(ReadWholeFile, ReadsBytesExactlyAndFailsWithNothing) {
  TempDir dir;
  // The bytes include a NUL, a CR LF pair and 0x1A, which a text-mode or string-based read could
  // change or stop at. The tail brings the length to 70010, past 64 KiB, so a read that stops
  // after one block of that size is noticed.
  const std::string bytes = "RIFF\0\r\n\x1a\xff\n"s + std::string(70000, 'x');
  dir.Write("normal.bin", bytes);
  dir.Write("zero.bin", "");
  dir.MakeFolder("folder");

  struct Case {
    const char* name;
    std::string path;
    bool ok;
    std::string content;
  };
  // An empty file and a failed read both leave an empty vector; only the returned bool tells them
  // apart.
  const Case cases[] = {
      {"normal", dir.Path("normal.bin"), true, bytes},
      {"zero bytes", dir.Path("zero.bin"), true, ""},
      {"missing", dir.Path("missing.bin"), false, ""},
      {"folder", dir.Path("folder"), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out = {1, 2, 3};  // replaced, never appended to
    EXPECT_EQ(SystemPlatform().ReadWholeFile(c.path, out), c.ok);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.content);
  }
}

#if !defined(_WIN32)
// A FIFO named like a sound file would block an open for reading until a writer comes; it
// must be refused without waiting. A file over the caller's limit is not read at all.
TEST(ReadFileAtMost, RefusesWhatIsNotARegularFileAndWhatIsTooLong) {
  TempDir dir;
  dir.Write("ten.bin", "0123456789");
  dir.MakeFolder("folder");
  const std::string fifo = dir.Path("walk_l_01.wav");
  // If the FIFO could not be made, its row would meet an absent path and get the wrong result for
  // an unrelated reason, so the test stops here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    const char* name;
    std::string path;
    // The limit is inclusive: ten bytes pass with 10 and are refused with 9.
    uint64_t maxBytes;
    FileRead result;
    std::string content;
  };
  // The refused paths use UINT64_MAX, so the length limit cannot be the reason for their refusal.
  const Case cases[] = {
      {"within the limit", dir.Path("ten.bin"), 10, FileRead::ok, "0123456789"},
      {"one byte over", dir.Path("ten.bin"), 9, FileRead::tooLarge, ""},
      {"fifo", fifo, UINT64_MAX, FileRead::notRegular, ""},
      {"folder", dir.Path("folder"), UINT64_MAX, FileRead::notRegular, ""},
      {"missing", dir.Path("absent.bin"), UINT64_MAX, FileRead::missing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with three bytes so that a refusal which leaves the vector untouched fails the
    // content check.
    std::vector<uint8_t> out = {1, 2, 3};
    EXPECT_EQ(SystemPlatform().ReadFileAtMost(c.path, c.maxBytes, out), c.result);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.content);
  }
  std::vector<uint8_t> out;
  EXPECT_FALSE(SystemPlatform().ReadWholeFile(fifo, out));  // the old entry point too
}
#endif

}  // namespace
}  // namespace tessaline::test
