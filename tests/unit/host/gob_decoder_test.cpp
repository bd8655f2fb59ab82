// The decoder against streams written by Go's own encoding/gob and net/rpc
// (tests/unit/host/gobvectors writes them into data/gob_vectors.txt).
#include <gtest/gtest.h>

#include "gob_render.h"
#include "host/gob.h"

namespace {

using gobtest::DecodeAll;
using gobtest::Render;
using gobtest::Unhex;
using host::gob::Kind;

TEST(GobDecoderTest, EveryGoStreamDecodesToTheValuesGoSent) {
  auto vectors = gobtest::ReadVectors();
  ASSERT_GE(vectors.size(), 60u) << "data/gob_vectors.txt is missing or short";
  for (const auto& vec : vectors) {
    SCOPED_TRACE(vec.name);
    auto values = DecodeAll(vec.bytes);
    ASSERT_TRUE(values.ok()) << values.error().text;
    std::vector<std::string> renders;
    for (const auto& v : *values) renders.push_back(Render(v));
    EXPECT_EQ(vec.renders, renders);
  }
}

// The example of Go's package documentation, byte for byte, with the type sent once.
TEST(GobDecoderTest, DocumentationExample) {
  auto values = DecodeAll(Unhex(
      "1fff8103010105506f696e7401ff820001020101580104000101590104000000"
      "07ff82012c014200" "07ff82012c014200" "03040006"));
  ASSERT_TRUE(values.ok()) << values.error().text;
  ASSERT_EQ(values->size(), 3u);
  EXPECT_EQ((*values)[0].name.str(), "Point");
  EXPECT_EQ(Render((*values)[0]), "{X:i:22 Y:i:33}");
  EXPECT_EQ(Render((*values)[1]), "{X:i:22 Y:i:33}");
  EXPECT_EQ(Render((*values)[2]), "i:3");
}

// Field lookup by name is what the host records are read with.
TEST(GobDecoderTest, StructFieldsAreFoundByName) {
  const auto vectors = gobtest::ReadVectors();
  const auto& vec = gobtest::FindVector(vectors, "host_get_space_model");
  auto values = DecodeAll(vec.bytes);
  ASSERT_TRUE(values.ok()) << values.error().text;
  const auto& model = (*values)[0];
  EXPECT_EQ(model.name.str(), "GetSpace_Model");
  const auto* embedded = model.Field("GetSpaces_Model");
  ASSERT_NE(embedded, nullptr);
  ASSERT_NE(embedded->Field("Guid"), nullptr);
  EXPECT_EQ(embedded->Field("Guid")->bytes, "space-guid-7");
  EXPECT_EQ(model.Field("NoSuchField"), nullptr);
  const auto* rules = model.Field("SecurityGroups")->items[0].Field("Rules");
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(rules->kind, Kind::Slice);
  EXPECT_EQ(rules->items.size(), 3u);
}

// Go's encoder never writes a TextMarshaler type, but the wire format has one.
TEST(GobDecoderTest, TextMarshalerPayload) {
  // type 65 = TextMarshalerT{CommonType{Name "T", Id 65}}; then a value "hi".
  auto values = DecodeAll(Unhex("0dff81070101015401ff820000" "0006ff8200026869"));
  ASSERT_TRUE(values.ok()) << values.error().text;
  EXPECT_EQ(Render((*values)[0]), "text:6869");
  EXPECT_EQ((*values)[0].name.str(), "T");
}

// A struct type whose field is the struct itself is a valid (recursive) type; values are
// finite because every level costs bytes.
TEST(GobDecoderTest, SelfReferentialStructType) {
  // type 65 = struct S { Next S }; value: Next{Next{}}.
  const std::string type = "19ff81030101015301ff8200010101044e65787401ff82000000";
  auto values = DecodeAll(Unhex(type + "06ff8201010000"));
  ASSERT_FALSE(values.ok());  // one end mark short: caught, not misread
  EXPECT_EQ(values.error().text, "gob: message ends inside struct S");
  auto good = DecodeAll(Unhex(type + "07ff820101000000"));
  ASSERT_TRUE(good.ok()) << good.error().text;
  EXPECT_EQ(Render((*good)[0]), "{Next:{Next:{}}}");
}

TEST(GobDecoderTest, EmptyMessagesBetweenValuesAreSkipped) {
  auto values = DecodeAll(Unhex("00" "03040006" "0000" "03040008"));
  ASSERT_TRUE(values.ok()) << values.error().text;
  ASSERT_EQ(values->size(), 2u);
  EXPECT_EQ(Render((*values)[1]), "i:4");
}

// A message's length takes one byte up to 127 and a count byte with the bytes after it from
// 128: messages on either side of that edge decode to the whole string they carry.
TEST(GobDecoderTest, MessageLengthsAroundTheOneByteEdge) {
  using gobtest::I;
  using gobtest::Msg;
  using gobtest::U;
  for (size_t length : {126u, 127u, 128u}) {
    SCOPED_TRACE(length);
    // A lone string: type id 6, the field delta 0, the string's length and its bytes.
    const std::string text(length - 3, 'k');
    const std::string message = Msg(I(6) + U(0) + U(text.size()) + text);
    ASSERT_EQ(message.size(), length + (length < 128 ? 1 : 2));
    auto values = DecodeAll(message + Msg(I(2) + U(0) + I(4)));
    ASSERT_TRUE(values.ok()) << values.error().text;
    ASSERT_EQ(values->size(), 2u);
    EXPECT_EQ((*values)[0].bytes, text);
    EXPECT_EQ(Render((*values)[1]), "i:4");
  }
}

}  // namespace
