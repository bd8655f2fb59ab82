// Malformed and hostile gob streams: each must end in an error with a clear text, never in a
// crash, a hang or a huge allocation (run under ASan/UBSan).
#include <gtest/gtest.h>

#include <random>

#include "gob_render.h"
#include "host/gob.h"

namespace {

using gobtest::DecodeAll;
using gobtest::I;
using gobtest::Msg;
using gobtest::U;
using gobtest::Unhex;

// Type 65 = struct S { Next S }, a recursive type.
const std::string kSelfDef = Unhex("19ff81030101015301ff8200010101044e65787401ff82000000");
// Type 65 = struct H { I interface{} }.
const std::string kInterfaceHolder = Unhex("15ff81030101014801ff820001010101490110000000");
// Type 65 = struct Point { X, Y int }.
const std::string kPointDef = Unhex("1fff8103010105506f696e7401ff820001020101580104000101590104000000");

// The error is compared with the decoder's whole text, so the numbers and type names in it are
// checked as well; the name only labels a failing case.
struct Case {
  const char* name;
  std::string stream;
  std::string error;
};

// Each row breaks one rule of the format, and DecodeAll reports the first error it meets. For
// example, 0404000607 is a message of 4 bytes: 04 is type id 2, 00 the field delta and 06 the
// integer 3, which leaves 07 as the one stray byte that the error counts.
TEST(GobMalformedTest, EachCaseFailsWithItsText) {
  // Signed numbers keep their sign in the lowest bit. So ff82, the one-byte number 130, is type id
  // 65 and starts a value, while ff81, the number 129, is -65 and starts the definition of type
  // 65. In the row nested through Next, 150 field deltas are closed by 151 end marks, one for each
  // struct and one for the outermost, so only the depth is wrong with it.
  const Case cases[] = {
      {"length byte of nine bytes", Unhex("89"), "gob: invalid message length"},
      {"huge message length", Unhex("f87fffffffffffffff"),
       "gob: message of 9223372036854775807 bytes is larger than the limit of 16777216 bytes"},
      {"message shorter than its length", Unhex("0504"), "gob: stream ends in the middle of a message"},
      {"garbage", Unhex("ffffffff"), "gob: stream ends in the middle of a message"},
      {"stream ends after type definitions", kSelfDef,
       "gob: stream ends before the value its type definitions announce"},
      {"unknown type id", Unhex("04ff820000"), "gob: unknown type id 65"},
      {"type id out of range", Msg(I(int64_t{1} << 40) + Unhex("0000")), "gob: type id 1099511627776 is out of range"},
      {"negative type id out of range", Msg(I(-(int64_t{1} << 40)) + Unhex("00")),
       "gob: type id -1099511627776 is out of range"},
      {"reserved type id defined", Unhex("0909030101020a000000"), "gob: type id 5 is reserved and cannot be defined"},
      {"type defined twice", kSelfDef + kSelfDef, "gob: type id 65 is defined twice"},
      {"type describing nothing", Unhex("03ff8100"), "gob: type definition for id 65 describes no type"},
      {"type describing two", Unhex("0dff810202040002020401040000"),
       "gob: type definition for id 65 describes more than one type"},
      {"type definition with data after it", Msg(kPointDef.substr(1) + Unhex("07")),
       "gob: extra data after a type definition"},
      {"array length negative", Unhex("0eff81010102ff820001040101000004ff820000"),
       "gob: type definition for id 65 has a negative array length"},
      {"field of an unknown type", Unhex("16ff81030101014101ff8200010101014601ffc600000005ff82010000"),
       "gob: unknown type id 99"},
      {"single value with a non-zero delta", Unhex("03040106"), "gob: a single value does not start with field delta 0"},
      {"stray bytes after a value", Unhex("0404000607"), "gob: a value is followed by 1 more byte(s) in its message"},
      {"unsigned integer of nine bytes", Unhex("0c0400f7010203040506070809"), "gob: invalid unsigned integer"},
      {"integer cut short", Unhex("030400fe"), "gob: message ends in the middle of a value"},
      {"string longer than its message", Unhex("040c000541"),
       "gob: string of 5 bytes runs past the end of its message"},
      {"byte slice longer than its message", Msg(Unhex("0a00") + U(uint64_t{1} << 62)),
       "gob: byte slice of 4611686018427387904 bytes runs past the end of its message"},
      {"field number past the last field", kPointDef + Unhex("05ff82032c00"),
       "gob: field number out of range in struct Point"},
      {"field delta at the uint64 limit", kPointDef + Msg(Unhex("ff82012c") + U(UINT64_MAX) + Unhex("00")),
       "gob: field number out of range in struct Point"},
      {"struct without its end mark", kPointDef + Unhex("04ff82012c"), "gob: message ends inside struct Point"},
      {"slice count larger than the data", Unhex("0cff81020102ff8200010400000eff8200f840000000000000000204"),
       "gob: message ends in the middle of a value"},
      {"slice count at the uint64 limit", Unhex("0cff81020102ff8200010400000dff8200f8ffffffffffffffff02"),
       "gob: message ends in the middle of a value"},
      {"array count differs from its type", Unhex("0eff81010102ff820001040108000009ff820005020406080a"),
       "gob: array type id 65 arrives with 5 elements, its type has 4"},
      {"map count larger than the data", Unhex("0eff81040102ff8200010c010c000010ff8200f8100000000000000001610162"),
       "gob: message ends in the middle of a value"},
      {"interface name too long", kInterfaceHolder + Msg(Unhex("ff8201") + U(2000) + std::string(2000, 'x')),
       "gob: interface type name of 2000 bytes is too long"},
      {"interface name past the end", kInterfaceHolder + Unhex("06ff8201106162"),
       "gob: interface type name runs past the end of its message"},
      {"interface of an unknown type", kInterfaceHolder + Unhex("0cff820103616263ff84010000"),
       "gob: unknown type id 66"},
      {"interface naming type id 0", kInterfaceHolder + Unhex("09ff8201016100010000"), "gob: unknown type id 0"},
      {"interface cut before its type", kInterfaceHolder + Unhex("05ff82010161"),
       "gob: stream ends before the value its type definitions announce"},
      {"nesting deeper than the limit", kSelfDef + Msg(Unhex("ff82") + std::string(150, '\1') + std::string(151, '\0')),
       "gob: values nested more than 100 deep"},
      {"nesting through interfaces", kInterfaceHolder + [] {
         // H{I: H{I: H{...}}}, each level naming the concrete type "H" (type 65).
         std::string v = Unhex("00");
         // Builds from the inside out, starting with an H that is just its end mark. Each round
         // puts in front the field delta 1, the name length 1, the name, type id 65 and the size
         // of what is there so far, then closes the new H with 00. The size must be taken anew in
         // each round, because every level encloses all the earlier ones.
         for (int i = 0; i < 150; ++i) v = Unhex("01") + U(1) + "H" + Unhex("ff82") + U(v.size()) + v + Unhex("00");
         // The outermost H is the message's own value, so it gets a type id but no interface name
         // or inner length.
         return Msg(Unhex("ff82") + v);
       }(),
       "gob: values nested more than 100 deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto values = DecodeAll(c.stream);
    // This must stop the test, since a result that holds values has no error text to compare on
    // the next line. The count in the message is read only when the assertion fails, which is just
    // when there are values.
    ASSERT_FALSE(values.ok()) << "decoded " << values->size() << " value(s)";
    EXPECT_EQ(values.error().text, c.error);
  }
}

// One valid stream is decoded under three sets of limits, each with a single limit lowered, so the
// error shows which limit stopped it. The last line decodes the same stream with the default
// limits, which proves that the stream itself is good.
TEST(GobMalformedTest, LimitsAreEnforced) {
  const auto vectors = gobtest::ReadVectors();
  const auto& many = gobtest::FindVector(vectors, "slice_many");  // 200 ints
  // FindVector answers an unknown name with an empty vector. Without this check the substr below
  // would start past the end of the bytes and throw.
  ASSERT_FALSE(many.bytes.empty());
  struct LimitCase {
    host::gob::Limits limits;
    std::string error;
  };
  host::gob::Limits parts;
  // The slice holds 200 ints, so it passes 50 parts well before its end.
  parts.max_values = 50;
  host::gob::Limits stream;
  stream.max_stream = 100;
  host::gob::Limits message;
  // The type definition comes first and has to fit in 64 bytes, because the expected text names
  // the length of the value's message.
  message.max_message = 64;
  // The stream: a short type definition message, then the value's message, whose length
  // takes three bytes (fe HI LO).
  const size_t at = 1 + static_cast<unsigned char>(many.bytes[0]);
  // The byte fe is 256 - 2 and says that two length bytes follow. The sum below holds for that
  // form only: fe 01 90 would be 1 * 256 + 144 = 400.
  ASSERT_EQ(many.bytes.substr(at, 1), "\xfe");
  // The casts keep a byte of 0x80 or more from counting as negative where char is signed.
  const unsigned value_length = static_cast<unsigned char>(many.bytes[at + 1]) * 256u +
                                static_cast<unsigned char>(many.bytes[at + 2]);
  const LimitCase cases[] = {
      {parts, "gob: value has more than 50 parts"},
      {stream, "gob: stream is longer than the limit of 100 bytes"},
      {message, "gob: message of " + std::to_string(value_length) + " bytes is larger than the limit of 64 bytes"},
  };
  for (const auto& c : cases) {
    auto values = DecodeAll(many.bytes, c.limits);
    ASSERT_FALSE(values.ok());
    EXPECT_EQ(values.error().text, c.error);
  }
  EXPECT_TRUE(DecodeAll(many.bytes).ok());
}

// Every cut of a valid stream either fails or yields fewer values than the whole stream.
TEST(GobMalformedTest, TruncationAtEveryByte) {
  for (const auto& vec : gobtest::ReadVectors()) {
    SCOPED_TRACE(vec.name);
    // The cut stays below the full size, so the whole stream is never among the inputs. Cut 0 is
    // the empty stream.
    for (size_t cut = 0; cut < vec.bytes.size(); ++cut) {
      auto values = DecodeAll(vec.bytes.substr(0, cut));
      // A cut between two messages can leave a shorter stream that is complete in itself, so
      // success is allowed as long as at least one value is gone.
      if (values.ok()) {
        EXPECT_LT(values->size(), vec.renders.size()) << "cut at " << cut;
      } else {
        // With start position 0, rfind can match only at the very beginning, so this asks whether
        // the text starts with the prefix. The exact text depends on where the cut falls and is
        // left open.
        EXPECT_EQ(values.error().text.rfind("gob: ", 0), 0u) << values.error().text;
      }
    }
  }
}

// Bounded, deterministic mutation of the Go streams: single-byte changes at every position,
// then random splices, insertions and deletions. Only clean errors or values may come out.
TEST(GobMalformedTest, MutatedStreamsFailCleanly) {
  auto vectors = gobtest::ReadVectors();
  // The random rounds below take a remainder by the number of vectors, which must not be zero.
  ASSERT_FALSE(vectors.empty());
  // A changed stream may still be valid, so both outcomes pass and only the form of an error is
  // checked. A crash or a hang shows by itself when the decoder runs.
  auto check = [](const std::string& stream) {
    auto values = DecodeAll(stream);
    if (!values.ok()) {
      EXPECT_EQ(values.error().text.rfind("gob: ", 0), 0u) << values.error().text;
    }
  };
  for (const auto& vec : vectors) {
    for (size_t pos = 0; pos < vec.bytes.size(); ++pos) {
      // Where a number is expected, 00 is zero, ff announces one more byte, and 80 announces 256 -
      // 128 = 128 bytes, far more than the 8 an integer can have.
      for (unsigned char b : {0x00, 0x80, 0xff}) {
        std::string s = vec.bytes;
        s[pos] = static_cast<char>(b);
        check(s);
      }
    }
  }
  // The seed is fixed and the standard defines what mt19937 returns, so each run makes the same
  // edits and a failure can be repeated.
  std::mt19937 rng(20240501);
  for (int round = 0; round < 3000; ++round) {
    std::string s = vectors[rng() % vectors.size()].bytes;
    int edits = 1 + static_cast<int>(rng() % 4);
    // An erase can leave nothing, and a position cannot be drawn from an empty string, so the
    // edits end there and the empty stream is still checked.
    for (int e = 0; e < edits && !s.empty(); ++e) {
      size_t pos = rng() % s.size();
      switch (rng() % 4) {
        case 0: s[pos] = static_cast<char>(rng()); break;
        case 1: s.insert(pos, 1, static_cast<char>(rng())); break;
        // Takes out 1 to 8 bytes, or fewer near the end, where erase stops at the last byte.
        case 2: s.erase(pos, 1 + rng() % 8); break;
        case 3: {
          const std::string& other = vectors[rng() % vectors.size()].bytes;
          size_t from = rng() % other.size();
          // Splices in up to 16 bytes of a stream that may be the same vector; s is a copy, so the
          // source stays whole for later rounds.
          s.insert(pos, other.substr(from, 1 + rng() % 16));
          break;
        }
      }
    }
    check(s);
  }
}

}  // namespace
