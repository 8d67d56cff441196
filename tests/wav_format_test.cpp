/*
 * Checks the WAV code in both directions: parsing and refusing files, and building files, titles,
 * comments and sample bytes. Small helpers assemble chunks byte by byte, so expected files do not
 * depend on the writer being tested. Put16 and Put32 feed Fmt and Chunk, and Riff wraps the
 * finished chunks in the file header. Damaged files come from the same helpers, by declaring a
 * false size or by cutting or overwriting bytes of a good file.
 */
#include "common/sound/wav_format.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tessaline::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Lowest byte first, as RIFF stores numbers: 22050 is 0x5622 and becomes 22 56 00 00.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Takes 32 bits but writes only the low 16.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// Writes id, size, body and, after an odd body, one pad byte that the size leaves out: a 3-byte
// body takes 8 + 3 + 1 = 12 bytes and declares 3. Passing declared makes the head lie about the
// size; UINT32_MAX stands for the true size and so cannot itself be declared. id needs at least
// four characters.
void Chunk(Bytes& b, const char* id, const Bytes& body, uint32_t declared = UINT32_MAX) {
  b.insert(b.end(), id, id + 4);
  Put32(b, declared == UINT32_MAX ? static_cast<uint32_t>(body.size()) : declared);
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1u) b.push_back(0);
}
// The 16-byte PCM layout. The byte rate is worked out as rate times align, but align is taken as
// given and not checked against channels and bits, so that a test can pass a wrong one.
Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits) {
  Bytes f;
  Put16(f, tag);
  Put16(f, channels);
  Put32(f, rate);
  Put32(f, rate * align);
  Put16(f, align);
  Put16(f, bits);
  return f;
}
// "RIFF" size "WAVE" then the chunks given.
Bytes Riff(const Bytes& chunks) {
  Bytes b = {'R', 'I', 'F', 'F'};
  // Counts "WAVE" and the chunks but not the 8 bytes up to and including this field. MonoPcm16 has
  // 40 bytes of chunks, so it declares 44 in a file of 52.
  Put32(b, static_cast<uint32_t>(4 + chunks.size()));
  b.insert(b.end(), {'W', 'A', 'V', 'E'});
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

// Eight bytes are four frames of 16-bit mono. The values differ, so a data pointer that is off by
// a byte fails the comparison.
const Bytes kFrames = {1, 2, 3, 4, 5, 6, 7, 8};

// The plain good file that other tests extend or damage. Its data starts at byte 44.
Bytes MonoPcm16() {
  Bytes c;
  Chunk(c, "fmt ", Fmt(1, 1, 22050, 2, 16));
  Chunk(c, "data", kFrames);
  return Riff(c);
}

TEST(WavFormat, AcceptsPcmAndPointsAtTheData) {
  Bytes file = MonoPcm16();
  // The parsed result points into file and copies no samples, so file must outlive it.
  WavFile wav;
  ASSERT_EQ(ParseWav(file.data(), file.size(), wav), WavStatus::kAccepted);
  EXPECT_EQ(wav.format.channels, 1);
  EXPECT_EQ(wav.format.sampleRate, 22050u);
  EXPECT_EQ(wav.format.bitsPerSample, 16);
  EXPECT_EQ(wav.dataSize, 8u);
  EXPECT_EQ(wav.frameCount, 4u);
  // The data is found inside the given bytes, after the 12-byte header and two chunk heads.
  EXPECT_EQ(wav.data, file.data() + 12 + 8 + 16 + 8);
  EXPECT_EQ(std::memcmp(wav.data, kFrames.data(), kFrames.size()), 0);
}

TEST(WavFormat, WalksOverOtherChunksWithPadding) {
  Bytes c;
  Chunk(c, "LIST", Bytes{'a', 'b', 'c'});  // odd length: one pad byte follows
  Chunk(c, "fmt ", Fmt(1, 2, 8000, 2, 8));
  Chunk(c, "fact", Bytes{0, 0, 0, 0});
  Chunk(c, "data", Bytes{9, 9, 9, 9, 9});  // 2 whole stereo frames and one stray byte
  Chunk(c, "junk", Bytes{}, 1000);         // cut short, but after the data
  Bytes file = Riff(c);
  WavFile wav;
  ASSERT_EQ(ParseWav(file.data(), file.size(), wav), WavStatus::kAccepted);
  EXPECT_EQ(wav.format.channels, 2);
  // To reach this chunk the walk must step 12 bytes over the LIST chunk, 8 of head, 3 of body and
  // 1 of padding; without the pad byte it would read the next head one byte early.
  EXPECT_EQ(wav.format.bitsPerSample, 8);
  // The size stays as declared, stray byte included; only the frame count rounds down, 5 / 2 = 2.
  EXPECT_EQ(wav.dataSize, 5u);
  EXPECT_EQ(wav.frameCount, 2u);
  EXPECT_EQ(wav.data[0], 9);
}

TEST(WavFormat, InfoCommentWalkStopsAtTheEndOfItsBytes) {
  Bytes withComment = MonoPcm16();
  AppendWavInfoComment(withComment, "kept");
  EXPECT_EQ(WavInfoComment(withComment.data(), withComment.size()), "kept");
  // An odd last chunk without its pad byte: the next chunk would start past the end.
  Bytes odd = MonoPcm16();
  Chunk(odd, "junk", Bytes{1, 2, 3});
  // Removes the pad byte. Three bytes rounded up to four now lead one byte past the end, where the
  // walk must stop and not read a chunk head.
  odd.pop_back();
  EXPECT_EQ(WavInfoComment(odd.data(), odd.size()), "");
  // Nor does a comment behind a chunk cut short count.
  Bytes cut = MonoPcm16();
  // Declares 1000 bytes but holds none, so the comment appended next lies inside the range the
  // chunk claims.
  Chunk(cut, "junk", Bytes{}, 1000);
  AppendWavInfoComment(cut, "hidden");
  EXPECT_EQ(WavInfoComment(cut.data(), cut.size()), "");
}

TEST(WavFormat, BuiltFileParsesBack) {
  WavFormat format{2, 44100, 16, 4};
  Bytes file = BuildWav(format, kFrames.data(), 7);  // odd: padded
  WavFile wav;
  ASSERT_EQ(ParseWav(file.data(), file.size(), wav), WavStatus::kAccepted);
  EXPECT_EQ(wav.format.sampleRate, 44100u);
  EXPECT_EQ(wav.format.blockAlign, 4);
  EXPECT_EQ(wav.dataSize, 7u);
  // Seven bytes at 4 per frame are one whole frame; the other three stay in dataSize but make no
  // frame.
  EXPECT_EQ(wav.frameCount, 1u);
  EXPECT_EQ(file.size() % 2, 0u);
}

// The writer's file is the chunks it says, built here byte by byte: the format chunk (plain
// or extensible), the title's LIST chunk with its string terminated and padded, the data.
TEST(WavFormat, WrittenFileIsItsChunks) {
  // Body of a LIST chunk with one INAM entry. The entry's size counts the terminators, so callers
  // pass the text with its zeros already in place.
  auto info = [](const std::string& text) {
    Bytes body = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M'};
    Put32(body, static_cast<uint32_t>(text.size()));
    body.insert(body.end(), text.begin(), text.end());
    return body;
  };
  Bytes extensibleFmt = Fmt(0xFFFE, 2, 48000, 6, 24);
  // The number of bytes that follow in the extension: 2 + 4 + 16 = 22. The whole format chunk body
  // is then 40 bytes.
  Put16(extensibleFmt, 22);
  Put16(extensibleFmt, 24);  // valid bits
  Put32(extensibleFmt, 3);   // front left and right
  extensibleFmt.insert(extensibleFmt.end(), {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
  struct Case {
    const char* what;
    WavFormat format;
    uint16_t formatTag;
    bool extensible;
    const char* title;
    Bytes data;
    std::vector<std::pair<const char*, Bytes>> chunks;
  };
  const Bytes odd(kFrames.begin(), kFrames.begin() + 7);
  // Zeros after the title bring it to an even length: "ab" gets two and "abc" one, both making 4
  // bytes. An empty title writes no LIST chunk at all. In the extensible case the caller passes
  // tag 3, but the chunk's own tag field must read 0xFFFE.
  const Case cases[] = {
      {"PCM, odd data padded",
       {2, 44100, 16, 4},
       1,
       false,
       "",
       odd,
       {{"fmt ", Fmt(1, 2, 44100, 4, 16)}, {"data", odd}}},
      {"title of even length: two terminators",
       {1, 44100, 16, 2},
       1,
       false,
       "ab",
       kFrames,
       {{"fmt ", Fmt(1, 1, 44100, 2, 16)},
        {"LIST", info(std::string("ab\0\0", 4))},
        {"data", kFrames}}},
      {"title of odd length: one terminator",
       {1, 44100, 16, 2},
       1,
       false,
       "abc",
       kFrames,
       {{"fmt ", Fmt(1, 1, 44100, 2, 16)},
        {"LIST", info(std::string("abc\0", 4))},
        {"data", kFrames}}},
      {"extensible float",
       {2, 48000, 24, 6},
       3,
       true,
       "",
       kFrames,
       {{"fmt ", extensibleFmt}, {"data", kFrames}}},
      {"foreign data",
       {1, 8000, 0, 1},
       0x55,
       false,
       "",
       kFrames,
       {{"fmt ", Fmt(0x55, 1, 8000, 1, 0)}, {"data", kFrames}}},
  };
  for (const Case& c : cases) {
    Bytes chunks;
    for (const auto& [id, body] : c.chunks) Chunk(chunks, id, body);
    WavExtras extras;
    extras.formatTag = c.formatTag;
    extras.extensible = c.extensible;
    extras.title = c.title;
    // Compares whole files, so chunk order, declared sizes, padding and the RIFF size are all
    // covered.
    EXPECT_EQ(BuildWav(c.format, c.data.data(), c.data.size(), extras), Riff(chunks)) << c.what;
  }
  // A titled PCM file is still one the module takes, its data found past the LIST chunk.
  WavExtras titledExtras;
  titledExtras.title = "x";
  Bytes titled = BuildWav({1, 44100, 16, 2}, kFrames.data(), kFrames.size(), titledExtras);
  WavFile wav;
  ASSERT_EQ(ParseWav(titled.data(), titled.size(), wav), WavStatus::kAccepted);
  EXPECT_EQ(wav.frameCount, 4u);
  EXPECT_EQ(std::memcmp(wav.data, kFrames.data(), kFrames.size()), 0);
}

// Each coding's bytes for samples where the rules part: the two integer codings round 0.7
// and clip -2 differently, 8 bits are unsigned, floats are stored as they are.
TEST(WavFormat, SamplesAsEachCodingStoresThem) {
  struct Case {
    SampleCoding coding;
    uint16_t bits;
    float sample;
    Bytes expected;
  };
  // kPcm scales by 2^(bits-1) and clamps afterwards, while kPcmSymmetric clips to -1..1 first and
  // then scales by one less. For 0.7 in 16 bits that is 0.7 * 32768 = 22937.6, stored as 22938
  // (0x599A), against 0.7 * 32767 = 22936.9, stored as 22937 (0x5999). Bytes are listed lowest
  // first.
  const Case cases[] = {
      {SampleCoding::kPcm, 16, 0.5f, {0x00, 0x40}},               // 16384
      {SampleCoding::kPcm, 16, 0.7f, {0x9A, 0x59}},               // 22937.6 -> 22938
      {SampleCoding::kPcm, 16, 1.0f, {0xFF, 0x7F}},               // 32768 clamped to 32767
      {SampleCoding::kPcm, 16, -1.0f, {0x00, 0x80}},              // -32768
      {SampleCoding::kPcm, 16, -2.0f, {0x00, 0x80}},              // clamped to -32768
      {SampleCoding::kPcm, 8, 0.0f, {0x80}},                      // 0, centred on 128
      {SampleCoding::kPcm, 8, -1.0f, {0x00}},                     // -128 + 128
      {SampleCoding::kPcm, 8, 1.0f, {0xFF}},                      // 127 + 128
      {SampleCoding::kPcm, 24, 0.5f, {0x00, 0x00, 0x40}},         // 2^22
      {SampleCoding::kPcm, 32, -0.5f, {0x00, 0x00, 0x00, 0xC0}},  // -2^30
      {SampleCoding::kPcmSymmetric, 16, 0.5f, {0x00, 0x40}},      // 16383.5 -> 16384
      {SampleCoding::kPcmSymmetric, 16, 0.7f, {0x99, 0x59}},      // 22936.9 -> 22937
      {SampleCoding::kPcmSymmetric, 16, -2.0f, {0x01, 0x80}},     // clipped to -1: -32767
      {SampleCoding::kPcmSymmetric, 16, 2.0f, {0xFF, 0x7F}},      // clipped to 1: 32767
      {SampleCoding::kFloat, 32, 0.5f, {0x00, 0x00, 0x00, 0x3F}},
      {SampleCoding::kFloat, 64, -2.0f, {0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeSamples({c.sample}, c.coding, c.bits), c.expected)
        << "coding " << static_cast<int>(c.coding) << ", " << c.bits << " bits, " << c.sample;
  }
}

// One file the parser must turn down, with the status that names the reason.
struct Refusal {
  const char* what;
  Bytes file;
  WavStatus expected;
};

std::vector<Refusal> Refusals() {
  std::vector<Refusal> cases;
  // Builds a file from well-formed chunks in the order given; cases that need a false size call
  // Chunk themselves.
  auto with = [](std::initializer_list<std::pair<const char*, Bytes>> chunks) {
    Bytes c;
    for (const auto& [id, body] : chunks) Chunk(c, id, body);
    return Riff(c);
  };
  Bytes good = MonoPcm16();
  cases.push_back({"empty", {}, WavStatus::kEmpty});
  cases.push_back({"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'},
                   WavStatus::kNotRiffWave});
  Bytes rifx = good;
  rifx[3] = 'X';
  cases.push_back({"RIFX", rifx, WavStatus::kNotRiffWave});
  Bytes avi = good;
  // Overwrites the form type, which follows "RIFF" and the 4-byte size.
  std::memcpy(avi.data() + 8, "AVI ", 4);
  cases.push_back({"RIFF but AVI", avi, WavStatus::kNotRiffWave});
  // Ten bytes begin with "RIFF" but end inside the form type, so this counts as cut short and not
  // as a foreign file.
  cases.push_back(
      {"cut in the header", Bytes(good.begin(), good.begin() + 10), WavStatus::kTruncated});
  // 16 bytes are the 12-byte header and half of an 8-byte chunk head.
  cases.push_back(
      {"cut in a chunk head", Bytes(good.begin(), good.begin() + 16), WavStatus::kTruncated});
  // Ends cleanly after the header, so the complaint is the missing format chunk and not a cut.
  cases.push_back(
      {"header only", Bytes(good.begin(), good.begin() + 12), WavStatus::kNoFormatChunk});
  cases.push_back({"no fmt", with({{"data", kFrames}}), WavStatus::kNoFormatChunk});
  cases.push_back({"float format", with({{"fmt ", Fmt(3, 1, 44100, 4, 32)}, {"data", kFrames}}),
                   WavStatus::kNotPcm});
  // The parser turns this tag down although BuildWav can write it.
  cases.push_back({"extensible", with({{"fmt ", Fmt(0xFFFE, 1, 44100, 2, 16)}, {"data", kFrames}}),
                   WavStatus::kNotPcm});
  cases.push_back({"24 bits", with({{"fmt ", Fmt(1, 1, 44100, 3, 24)}, {"data", kFrames}}),
                   WavStatus::kUnsupportedBits});
  cases.push_back({"six channels", with({{"fmt ", Fmt(1, 6, 44100, 12, 16)}, {"data", kFrames}}),
                   WavStatus::kUnsupportedChannels});
  cases.push_back({"no channels", with({{"fmt ", Fmt(1, 0, 44100, 0, 16)}, {"data", kFrames}}),
                   WavStatus::kUnsupportedChannels});
  // 16-bit stereo needs 2 * 16 / 8 = 4 bytes a frame, not 2.
  cases.push_back({"wrong block align",
                   with({{"fmt ", Fmt(1, 2, 44100, 2, 16)}, {"data", kFrames}}),
                   WavStatus::kBadFormat});
  cases.push_back(
      {"rate 0", with({{"fmt ", Fmt(1, 1, 0, 2, 16)}, {"data", kFrames}}), WavStatus::kBadFormat});
  cases.push_back({"no data", with({{"fmt ", Fmt(1, 1, 44100, 2, 16)}}), WavStatus::kNoDataChunk});
  // A data chunk of size 0 is reported just like a missing one.
  cases.push_back({"empty data", with({{"fmt ", Fmt(1, 1, 44100, 2, 16)}, {"data", {}}}),
                   WavStatus::kNoDataChunk});
  Bytes shortFmt;
  // Fourteen bytes of value 1, two short of the smallest format chunk. Its tag would read as
  // 0x0101, which is not PCM, so the expected status also shows that the length is tested before
  // the fields.
  Chunk(shortFmt, "fmt ", Bytes(14, 1));
  Chunk(shortFmt, "data", kFrames);
  cases.push_back({"fmt of 14 bytes", Riff(shortFmt), WavStatus::kTruncated});
  Bytes longData;
  Chunk(longData, "fmt ", Fmt(1, 1, 44100, 2, 16));
  Chunk(longData, "data", kFrames, 9999);
  cases.push_back({"data longer than the file", Riff(longData), WavStatus::kTruncated});
  Bytes hugeChunk;
  // The body starts at byte 20, and 20 + 0xFFFFFFF0 wraps round to 4 in 32 bits, which would look
  // like a place inside the file. The size must be compared without that wrap.
  Chunk(hugeChunk, "LIST", Bytes{}, 0xFFFFFFF0u);
  cases.push_back({"chunk size near 4 GB before fmt", Riff(hugeChunk), WavStatus::kTruncated});
  return cases;
}

TEST(WavFormat, RefusesWithTheReason) {
  for (const Refusal& c : Refusals()) {
    WavFile wav;
    wav.dataSize = 77;  // must be reset on refusal
    EXPECT_EQ(ParseWav(c.file.data(), c.file.size(), wav), c.expected)
        << c.what << ": " << WavStatusText(ParseWav(c.file.data(), c.file.size(), wav));
    // A refusal must leave no pointer or size that a caller could go on to use.
    EXPECT_EQ(wav.data, nullptr) << c.what;
    EXPECT_EQ(wav.dataSize, 0u) << c.what;
  }
}

TEST(WavFormat, EveryStatusHasItsOwnText) {
  std::vector<std::string> texts;
  // Relies on the statuses being numbered from 0 without gaps and on kTruncated being the last;
  // one added after it would not be reached by this loop.
  for (uint32_t s = 0; s <= static_cast<uint32_t>(WavStatus::kTruncated); ++s) {
    std::string text = WavStatusText(static_cast<WavStatus>(s));
    EXPECT_NE(text, "unknown");
    // Compares with the texts of all lower statuses, so by the end each pair has been checked
    // once.
    for (const std::string& seen : texts) EXPECT_NE(text, seen);
    texts.push_back(text);
  }
}

}  // namespace
}  // namespace tessaline::test
