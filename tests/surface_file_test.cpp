/*
 * Exercises the parser that turns lines of a name and nine flags into the 256-entry surface map,
 * and the reader that feeds it from disk. The parsing tests fill a map with a marker value, run a
 * text over it and compare both the entries and the reports, one per line read; an entry that
 * still holds the marker was not written. The file tests put real files in a temporary folder and
 * read them through a test platform into a HandlerState. There the map must stay as it was
 * whenever the read fails.
 */
#include "catalog/surface_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/doubles/temp_dir.hpp"
#include "common/doubles/test_platform.hpp"
#include "events/handler_state.hpp"

namespace tessaline::test {
namespace {

using Outcome = SurfaceLineOutcome;
using Reason = SurfaceCategoryReason;

// A map where every entry the parser did not write is easy to tell apart.
SurfaceMap Filled(uint8_t value) {
  SurfaceMap map;
  map.fill(value);
  return map;
}

// Goes through the observer overload, so the reports come back in line order, including those for
// lines that stored nothing. Tests that need only the map call ParseSurfaceText without an
// observer.
std::vector<SurfaceLineReport> Parse(SurfaceMap& map, const std::string& text) {
  std::vector<SurfaceLineReport> reports;
  ParseSurfaceText(map, text.data(), text.size(),
                   [&](const SurfaceLineReport& r) { reports.push_back(r); });
  return reports;
}

// Puts value in the 1-based setColumn and "0" in the other eight, so DataLine("LAWN", 2) gives
// "LAWN 0 1 0 0 0 0 0 0 0". With setColumn 0 no flag is set. No line end is added, because the
// tests choose their own.
std::string DataLine(const std::string& name, int setColumn = 0, const char* value = "1") {
  std::string line = name;
  for (int column = 1; column <= 9; ++column) {
    line += ' ';
    line += column == setColumn ? value : "0";
  }
  return line;
}

TEST(SurfaceFile, OneLineDecisions) {
  struct Case {
    const char* label;
    std::string line;
    Outcome outcome;
    int category;  // entry 0 afterwards (99: untouched)
    Reason reason;
    // Counts flags from 1. For a stored line it is the column that decided the category, for a
    // refused line the first flag that was missing or bad, and 0 when no flag was involved.
    int column;
  };
  // All nine flags must be read before anything is decided: GLASS with eight flags is refused
  // despite its built-in name, and an overflow in column 9 refuses a line that column 1 had
  // already settled. A number ends at the first character that cannot continue it, so "0-1+0" is
  // three flags, 0, -1 and 0. For the same reason "1x" is accepted in column 9, where nothing more
  // is read, but in column 1 it makes column 2 fail on the "x".
  const Case cases[] = {
      {"built-in name beats the grass flag", "GLASS 0 1 0 0 0 0 0 0 0", Outcome::kStored,
       kGroundGlass, Reason::kBuiltInName, 0},
      {"built-in concrete name", "P_DOCKLANDS 0 0 0 0 0 1 0 0 0", Outcome::kStored, kGroundConcrete,
       Reason::kBuiltInName, 0},
      {"no flag set", "STONE 0 0 0 0 0 0 0 0 0", Outcome::kStored, kGroundConcrete,
       Reason::kDefault, 0},
      {"column 1 gives concrete", "STONE 1 1 1 1 1 1 1 1 1", Outcome::kStored, kGroundConcrete,
       Reason::kFlagColumn, 1},
      {"second flag", "LAWN 0 1 0 0 0 0 0 0 0", Outcome::kStored, kGroundGrass, Reason::kFlagColumn,
       2},
      {"first set column decides", "LAWN 0 0 0 0 0 0 0 1 1", Outcome::kStored, kGroundGrass,
       Reason::kFlagColumn, 8},
      {"negative counts as set", "FLOOR 0 0 0 0 0 0 0 0 -1", Outcome::kStored, kGroundTile,
       Reason::kFlagColumn, 9},
      {"sand", "BEACH 0 0 7 0 0 0 0 0 0", Outcome::kStored, kGroundSand, Reason::kFlagColumn, 3},
      {"gravel", "X 0 0 0 1 0 0 0 0 0", Outcome::kStored, kGroundGravel, Reason::kFlagColumn, 4},
      {"wood", "X 0 0 0 0 1 0 0 0 0", Outcome::kStored, kGroundWood, Reason::kFlagColumn, 5},
      {"water", "X 0 0 0 0 0 1 0 0 0", Outcome::kStored, kGroundWater, Reason::kFlagColumn, 6},
      {"metal", "X 0 0 0 0 0 0 1 0 0", Outcome::kStored, kGroundMetal, Reason::kFlagColumn, 7},
      {"trailing words ignored", "X 0 0 0 0 0 1 0 0 0 extra 12 words", Outcome::kStored,
       kGroundWater, Reason::kFlagColumn, 6},
      {"tabs and CRs separate", "X\t0\r0\t\t0 0 0 0 1 0 0", Outcome::kStored, kGroundMetal,
       Reason::kFlagColumn, 7},
      {"plus sign and leading zeros", "X +0 -0 0000000000000000000003 0 0 0 0 0 0",
       Outcome::kStored, kGroundSand, Reason::kFlagColumn, 3},
      {"int32 extremes fit", "X 2147483647 -2147483648 0 0 0 0 0 0 0", Outcome::kStored,
       kGroundConcrete, Reason::kFlagColumn, 1},
      {"numbers run together", "X 0-1+0 0 0 0 0 0 0", Outcome::kStored, kGroundGrass,
       Reason::kFlagColumn, 2},
      {"blank then # is data", " #X 0 0 0 0 1 0 0 0 0", Outcome::kStored, kGroundWood,
       Reason::kFlagColumn, 5},
      {"comment", "#GLASS 0 0 0 0 0 0 0 0 0", Outcome::kComment, 99, Reason::kDefault, 0},
      {"blank then # without flags", " # comment", Outcome::kFlagNotNumber, 99, Reason::kDefault,
       1},
      {"whitespace only", " \t \r", Outcome::kNoName, 99, Reason::kDefault, 0},
      {"built-in name with eight flags", "GLASS 0 0 0 0 0 0 0 0", Outcome::kFlagMissing, 99,
       Reason::kDefault, 9},
      {"name only", "GLASS", Outcome::kFlagMissing, 99, Reason::kDefault, 1},
      {"word in place of a flag", "X 0 0 zero 0 0 0 0 0 0", Outcome::kFlagNotNumber, 99,
       Reason::kDefault, 3},
      {"sign without digits", "X 0 - 1 0 0 0 0 0 0 0", Outcome::kFlagNotNumber, 99,
       Reason::kDefault, 2},
      {"digits then letters", "X 0 0 0 0 0 0 0 0 1x", Outcome::kStored, kGroundTile,
       Reason::kFlagColumn, 9},
      {"letters stop the next flag", "X 1x 0 0 0 0 0 0 0 0", Outcome::kFlagNotNumber, 99,
       Reason::kDefault, 2},
      {"decimal point stops a flag", "X 0.5 0 0 0 0 0 0 0 0", Outcome::kFlagNotNumber, 99,
       Reason::kDefault, 2},
      {"one past int32 max", "X 2147483648 0 0 0 0 0 0 0 0", Outcome::kFlagOutOfRange, 99,
       Reason::kDefault, 1},
      {"one past int32 min", "X 0 0 0 0 -2147483649 0 0 0 0", Outcome::kFlagOutOfRange, 99,
       Reason::kDefault, 5},
      {"a hundred digits", "X 0 0 0 0 0 0 0 " + std::string(100, '9') + " 0",
       Outcome::kFlagOutOfRange, 99, Reason::kDefault, 8},
      {"overflow in a flag after the decider", "X 1 0 0 0 0 0 0 0 99999999999",
       Outcome::kFlagOutOfRange, 99, Reason::kDefault, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SurfaceMap map = Filled(99);
    std::vector<SurfaceLineReport> reports = Parse(map, c.line);
    // Must stop the test here, since reports[0] below would not exist without a report.
    ASSERT_EQ(reports.size(), 1u);
    const SurfaceLineReport& r = reports[0];
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.lineNumber, 1u);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(map[0], c.category);
    // A single line may touch entry 0 at most. ASSERT rather than EXPECT keeps a stray fill from
    // printing 255 failures.
    for (int id = 1; id < 256; ++id) ASSERT_EQ(map[id], 99) << id;
    EXPECT_EQ(r.flagColumn, c.column);
    if (c.outcome == Outcome::kStored) {
      EXPECT_EQ(r.surfaceId, 0);
      EXPECT_EQ(r.category, c.category);
      EXPECT_EQ(r.reason, c.reason);
    } else {
      // A line that stores nothing has no id, and -1 cannot be mistaken for the valid id 0.
      EXPECT_EQ(r.surfaceId, -1);
    }
  }
}

TEST(SurfaceFile, SkippedLinesTakeNoIndex) {
  const std::string text =
      "# surfaces\n"
      "\n" +
      DataLine("DEFAULT") + "\n" +          // id 0: concrete
      "GLASS 0 0 0 0 0 0 0 0\n" +           // eight flags: skipped
      "   \t\n" +                           // no name
      DataLine("LAWN", 2) + "\n" +          // id 1: grass
      "X 0 0 0 0 0 0 0 0 4294967296\n" +    // overflow: skipped
      " #HASHNAME 0 0 0 0 0 0 0 0 1\n" +    // id 2: tile, a data line
      DataLine("P_DESERTROCKS", 6) + "\n";  // id 3: gravel by name
  SurfaceMap map = Filled(99);
  std::vector<SurfaceLineReport> reports = Parse(map, text);
  EXPECT_EQ(map[0], kGroundConcrete);
  EXPECT_EQ(map[1], kGroundGrass);
  EXPECT_EQ(map[2], kGroundTile);
  // Column 6 is set on this line and would mean water; the built-in name wins.
  EXPECT_EQ(map[3], kGroundGravel);
  for (int id = 4; id < 256; ++id) ASSERT_EQ(map[id], 99) << id;

  // One outcome per line of the text. An empty line is kBlank, while a line of blanks and a tab is
  // kNoName.
  const Outcome expected[] = {Outcome::kComment,        Outcome::kBlank,  Outcome::kStored,
                              Outcome::kFlagMissing,    Outcome::kNoName, Outcome::kStored,
                              Outcome::kFlagOutOfRange, Outcome::kStored, Outcome::kStored};
  // The text ends with a line end, which must not open a tenth, empty line.
  ASSERT_EQ(reports.size(), std::size(expected));
  // Follows the id that the next stored line should take; refused lines leave it alone.
  int nextId = 0;
  for (size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i].lineNumber, i + 1);
    EXPECT_EQ(reports[i].outcome, expected[i]);
    if (reports[i].outcome == Outcome::kStored) {
      EXPECT_EQ(reports[i].surfaceId, nextId);
      EXPECT_EQ(map[nextId], reports[i].category);
      ++nextId;
    }
  }
  EXPECT_EQ(reports[7].name, "#HASHNAME");
}

TEST(SurfaceFile, OnlyCommentsLeaveTheMap) {
  SurfaceMap map = Filled(0);
  std::vector<SurfaceLineReport> reports = Parse(map, "# a\n#\n\n# GLASS 0 0 0 0 0 0 0 0 0\n");
  EXPECT_EQ(map, Filled(0));
  // Comments and the empty third line are reported too; the last LF adds no fifth report.
  EXPECT_EQ(reports.size(), 4u);
}

TEST(SurfaceFile, LineEnds) {
  // The same file with LF, CRLF, no final line end, and a CR that is not before an LF.
  const std::string lines[] = {"# header", "", DataLine("LAWN", 2), DataLine("GLASS"),
                               DataLine("SEA", 6)};
  std::string lf, crlf;
  for (const std::string& line : lines) {
    lf += line + "\n";
    crlf += line + "\r\n";
  }
  struct Case {
    const char* label;
    std::string text;
  };
  // The shortened texts cut one or two bytes off the end, so only the SEA line is affected. In the
  // last case it ends in a bare CR, which must not spoil its ninth flag or start a sixth line.
  const Case cases[] = {
      {"LF", lf},
      {"CRLF", crlf},
      {"no final LF", lf.substr(0, lf.size() - 1)},
      {"no final CRLF", crlf.substr(0, crlf.size() - 2)},
      {"final CR without LF", crlf.substr(0, crlf.size() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SurfaceMap map = Filled(99);
    std::vector<SurfaceLineReport> reports = Parse(map, c.text);
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[1].outcome, Outcome::kBlank);  // "\r\n" is an empty line
    EXPECT_EQ(map[0], kGroundGrass);
    EXPECT_EQ(map[1], kGroundGlass);
    EXPECT_EQ(map[2], kGroundWater);
    EXPECT_EQ(map[3], 99);
    // Index 3 is the GLASS line. It is not the last one, so in each CRLF form a CR did stand
    // before its LF.
    EXPECT_EQ(reports[3].line, lines[3]);  // the CR is not part of the line
  }
  // A lone CR inside a line is whitespace between tokens, not a line end.
  SurfaceMap map = Filled(99);
  // The CRs part the name, the first two flags and the trailing word, which leaves nine flags with
  // column 2 set, hence grass, 3.
  EXPECT_EQ(Parse(map, "LAWN\r0\r1 0 0 0 0 0 0 0\rmore").size(), 1u);
  EXPECT_EQ(map[0], 3);
}

TEST(SurfaceFile, StopsAfter256Surfaces) {
  // Ids 0..255 from the first 256 data lines; line 257 is the one read and dropped.
  std::string text = "# three hundred\n";
  for (int i = 0; i < 300; ++i) {
    std::string name = "S";
    name += std::to_string(i);
    // The first 256 lines cycle through columns 1 to 9, so id 10 has column 2 set and takes
    // SurfaceFlagCategories[1]. The lines after them all set column 6, so a write past the limit
    // that wrapped round to the low ids would show.
    text += DataLine(name, i < 256 ? (i % 9) + 1 : 6);
    text += '\n';
  }
  SurfaceMap map = Filled(99);
  std::vector<SurfaceLineReport> reports = Parse(map, text);
  for (int id = 0; id < 256; ++id) {
    ASSERT_EQ(map[id], SurfaceFlagCategories[id % 9]) << id;
  }
  // One comment, 256 stored lines and the single line past the limit make 258, although the text
  // has 301 lines.
  ASSERT_EQ(reports.size(), 258u);
  EXPECT_EQ(reports[256].outcome, Outcome::kStored);
  EXPECT_EQ(reports[256].surfaceId, 255);
  EXPECT_EQ(reports[257].outcome, Outcome::kPastLimit);
  // The dropped line is reported without being split into tokens, so it has no name.
  EXPECT_EQ(reports[257].name, "");
  EXPECT_EQ(reports[257].lineNumber, 258u);
}

TEST(SurfaceFile, LimitIsTestedOnlyAfterALineIsRead) {
  // Exactly 256 data lines then comments: the first comment ends the reading.
  std::string text;
  for (int i = 0; i < 256; ++i) text += DataLine("S") + "\n";
  SurfaceMap map = Filled(99);
  // The text ends right after the 256th surface, so no further line is read and no kPastLimit is
  // reported.
  EXPECT_EQ(Parse(map, text).size(), 256u);
  std::vector<SurfaceLineReport> reports = Parse(map, text + "# a\n# b\n");
  ASSERT_EQ(reports.size(), 257u);
  EXPECT_EQ(reports.back().outcome, Outcome::kPastLimit);
}

TEST(SurfaceFile, HostileBytes) {
  // NUL bytes are name characters, bytes above 0x7F are not whitespace, and a line of a
  // megabyte is read like any other; nothing here may read outside the text.
  struct Case {
    const char* label;
    std::string text;
    int entry0;
  };
  const std::string huge(1 << 20, 'A');
  // Texts holding a NUL pass their length, as a plain literal would end at the NUL: "GL", NUL and
  // "SS" are 5 bytes and nine flags 18, together 23. The second literal is split so that "\0" and
  // the "0" after it are not read as one octal escape; there the name swallows the first "0",
  // which leaves only eight flags.
  const Case cases[] = {
      {"NUL in the name", std::string("GL\0SS 0 1 0 0 0 0 0 0 0", 23), kGroundGrass},
      {"NUL as a separator is no separator",
       std::string("X\0"
                   "0 0 0 0 0 0 0 0 0",
                   19),
       99},
      {"NUL in a flag", std::string("X 0 1\0 0 0 0 0 0 0 0", 20), 99},
      {"high bytes", "\xff\xfe\x80 0 0 0 0 1 0 0 0 0", kGroundWood},
      {"megabyte name", huge + " 0 0 0 0 0 0 0 0 1", kGroundTile},
      {"megabyte of digits", "X " + std::string(1 << 20, '7'), 99},
      {"megabyte of blanks", std::string(1 << 20, ' '), 99},
      {"ends inside a sign", "X 0 0 0 0 0 0 0 0 -", 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Copy into a buffer of exactly the text's size, so ASan sees a read past its end.
    std::vector<char> exact(c.text.begin(), c.text.end());
    SurfaceMap map = Filled(99);
    ParseSurfaceText(map, exact.data(), exact.size());
    EXPECT_EQ(map[0], c.entry0);
    EXPECT_EQ(map[1], 99);
  }
  SurfaceMap map = Filled(99);
  // A null pointer with size 0 counts as an empty text.
  ParseSurfaceText(map, nullptr, 0);
  EXPECT_EQ(map, Filled(99));
}

TEST(SurfaceFile, ObserverDoesNotChangeTheResult) {
  // Mixes what the parser treats differently: a comment, a CRLF, a line without flags, a negative
  // flag and a last line without a line end.
  const std::string text = "# c\n" + DataLine("LAWN", 2) + "\r\nbad\n" + DataLine("GORE", 9) +
                           "\n" + DataLine("X", 7, "-3");
  SurfaceMap quiet = Filled(99), heard = Filled(99);
  ParseSurfaceText(quiet, text.data(), text.size());
  Parse(heard, text);
  EXPECT_EQ(quiet, heard);
  // "bad" takes no id, so X is the third surface; its -3 in column 7 counts as set and gives
  // metal, 5.
  EXPECT_EQ(quiet[2], 5);
}

TEST(SurfaceFile, ReadsTheFileThroughThePlatform) {
  TempDir dir;
  // Written with forward slashes but read below with backslashes, so the test also needs the
  // platform to resolve such paths.
  dir.Write("data/surfaud.dat", "# host surfaces\r\n" + DataLine("DEFAULT") + "\r\n" +
                                    DataLine("GRASS_LONG", 2) + "\r\n" +
                                    DataLine("STAIRSMETAL", 6) + "\r\n");
  TestPlatform platform;
  HandlerState engine(1, &platform);
  engine.surfaceMap = Filled(99);
  ReadSurfaceFile(engine, dir.path() + "\\data\\surfaud.dat");
  EXPECT_EQ(engine.surfaceMap[0], 0);
  EXPECT_EQ(engine.surfaceMap[1], 3);
  // Column 6 decides here; the word METAL inside a longer name does not make the surface metal,
  // which would be 5.
  EXPECT_EQ(engine.surfaceMap[2], 6);
  EXPECT_EQ(engine.surfaceMap[3], 99);
}

TEST(SurfaceFile, UnreadableFileLeavesTheMap) {
  TempDir dir;
  dir.Write("data/surfaud.dat", DataLine("LAWN", 2) + "\n");
  dir.MakeFolder("folder.dat");
  TestPlatform platform;
  platform.readLimit = 4;  // the file is larger: its read fails
  HandlerState engine(1, &platform);
  engine.surfaceMap = Filled(7);
  // Three ways to fail: a file over readLimit, a missing file and a folder. The first would parse
  // well and put grass, 3, in entry 0, so an unchanged map shows that no part of it was used.
  const std::string paths[] = {dir.path() + "\\data\\surfaud.dat",
                               dir.path() + "\\data\\missing.dat", dir.path() + "\\folder.dat"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ReadSurfaceFile(engine, path);
    EXPECT_EQ(engine.surfaceMap, Filled(7));
  }
}

// A surface file over the cap (the game's own is a few KB) is not read at all: the map is left
// as it is, and the read asks the size before it allocates anything.
TEST(SurfaceFile, AFileOverTheCapIsNotReadAtAll) {
  // Passes each read on to TestPlatform and notes the cap it was given and the memory the buffer
  // held afterwards. Capacity is noted rather than size, because a buffer that was filled and then
  // cleared would still show it.
  struct Asked : TestPlatform {
    FileRead ReadFileAtMost(const std::string& path, uint64_t maxBytes,
                            std::vector<uint8_t>& out) override {
      limits.push_back(maxBytes);
      FileRead read = TestPlatform::ReadFileAtMost(path, maxBytes, out);
      held = out.capacity();
      return read;
    }
    std::vector<uint64_t> limits;
    size_t held = 0;
  };
  TempDir dir;
  Asked platform;
  HandlerState engine(1, &platform);
  // 2 GiB, far over the cap, and the smallest size that is over it.
  const uint64_t sizes[] = {uint64_t{2} << 30, kMaxSurfaceFileBytes + 1};
  for (uint64_t size : sizes) {
    dir.WriteSparse("data/surfaud.dat", size);
    engine.surfaceMap = Filled(7);
    EXPECT_EQ(ReadSurfaceFile(engine, dir.path() + "\\data\\surfaud.dat"), FileRead::tooLarge)
        << size;
    EXPECT_EQ(engine.surfaceMap, Filled(7)) << size;
    EXPECT_EQ(platform.held, 0u) << size;
  }
  // Two reads so far, each asked for with the same cap. This has to come before the read below,
  // which adds a third entry.
  EXPECT_EQ(platform.limits, std::vector<uint64_t>(2, kMaxSurfaceFileBytes));
  // At the cap exactly it is read.
  std::string text = DataLine("LAWN", 2) + "\n#";
  // The padding lengthens the "#" line into one long comment, so the file reaches the cap exactly
  // and still holds a single surface.
  text.resize(kMaxSurfaceFileBytes, 'x');
  dir.Write("data/surfaud.dat", text);
  EXPECT_EQ(ReadSurfaceFile(engine, dir.path() + "\\data\\surfaud.dat"), FileRead::ok);
  EXPECT_EQ(engine.surfaceMap[0], 3);
}

}  // namespace
}  // namespace tessaline::test
