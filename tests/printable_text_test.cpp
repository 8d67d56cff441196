#include "platform/printable_text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "audio/take_names.hpp"
#include "common/doubles/temp_dir.hpp"
#include "events/handler_state.hpp"
#include "module/facts.hpp"
#include "module/runtime.hpp"

namespace tessaline::test {
namespace {

TEST(PrintableText, EscapesWhatActsOnATerminalAndNothingElse) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"walk_l_01.wav", "walk_l_01.wav"},
      {"a\nb\rc\x1b[2J\x7f", "a\\x0ab\\x0dc\\x1b[2J\\x7f"},
      {"walk_l_\xc2\x9b"
       "2J.wav",
       "walk_l_\\u{009b}2J.wav"},                                  // C1 CSI, as UTF-8
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\u{0080}\\u{009f}\xc2\xa0"},  // U+00A0 is printable
      {"x\xe2\x80\xaeyz", "x\\u{202e}yz"},                         // right-to-left override
      {"\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\xa9", "\\u{202a}\\u{2066}\\u{2069}\\u{2029}"},
      {"gr\xc3\xa4s \xe6\x9c\xa8 \xf0\x9f\x91\xa3", "gr\xc3\xa4s \xe6\x9c\xa8 \xf0\x9f\x91\xa3"},
      {"\x9b"
       "2J",
       "\\x9b2J"},                                   // a raw C1 byte is not UTF-8
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xe2\x80", "\\xe2\\x80"},                    // cut short
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"C:\\Games\\mods", "C:\\Games\\mods"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableText(c.in), c.out) << c.out;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The log names takes and unread files escaped: what a name holds cannot reach the editor or
// terminal the log is read in as a control.
TEST(PrintableText, TheLogNamesFilesEscaped) {
  TakeNames names;
  uint16_t id = names.Intern(
      "grass\\walk_l_\xe2\x80\xae"
      "vaw.wav");
  EXPECT_EQ(names.NameOf(id), "grass\\walk_l_\\u{202e}vaw.wav");
  EXPECT_EQ(names.Intern("grass\\walk_l_\xe2\x80\xae"
                         "vaw.wav"),
            id);

#if !defined(_WIN32)
  // Windows names hold no controls, and its narrow names pass through a code page: POSIX
  // names are the bytes as written.
  TempDir dir;
  dir.Write("Tessaline.ini", "[Tessaline]\r\nLog=1\r\n");
  dir.Write(
      "sounds/grass/walk_l_\xc2\x9b"
      "2J.wav",
      "");
  dir.Write("sounds/grass/walk_r_\x1b]0;x\x07.wav", "");
  HandlerState engine(1);
  engine.modDir = dir.path();
  SetUpRuntime(engine, dir.path());
  ASSERT_NE(engine.runtime, nullptr);
  NoteUnreadFiles(engine, LoadAllBanks(engine));
  RuntimePass(engine);
  std::string log = ReadText(dir.Path("Tessaline.log"));
  EXPECT_NE(log.find("grass\\walk_l_\\u{009b}2J.wav\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("grass\\walk_r_\\x1b]0;x\\x07.wav\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find("\xc2\x9b"), std::string::npos);
#endif
}

}  // namespace
}  // namespace tessaline::test
