// The encoder: byte-exact against Go where Go's bytes are fixed, and its metadata request
// against the file that the Go generator feeds to a real net/rpc server (gobvectors -check).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "gob_render.h"
#include "host/gob.h"
#include "host/records.h"
#include "host/rpc_client.h"

namespace {

using gobtest::Hex;
using gobtest::Render;
using host::gob::Value;
namespace gob = host::gob;

std::string EncodeOne(const gob::TypePtr& type, const Value& value) {
  gob::Encoder encoder;
  std::string out;
  auto status = encoder.Encode(type, value, out);
  EXPECT_TRUE(status.ok()) << status.error().text;
  return out;
}

TEST(GobEncoderTest, DocumentationExampleByteForByte) {
  auto point = gob::StructType("Point", {{"X", gob::IntType()}, {"Y", gob::IntType()}});
  Value p = Value::StructOf("Point");
  p.With("X", Value::Int(22)).With("Y", Value::Int(33));
  gob::Encoder encoder;
  std::string out;
  ASSERT_TRUE(encoder.Encode(point, p, out).ok());
  ASSERT_TRUE(encoder.Encode(point, p, out).ok());  // the type goes out once
  EXPECT_EQ(Hex(out),
            "1fff8103010105506f696e7401ff82000102010158010400010159010400000007ff82012c014200"
            "07ff82012c014200");
}

// Lone values carry their zero values too; Go's bytes for each.
TEST(GobEncoderTest, SingleValues) {
  struct Case {
    gob::TypePtr type;
    Value value;
    const char* hex;
  };
  const Case cases[] = {
      {gob::IntType(), Value::Int(3), "03040006"},
      {gob::IntType(), Value::Int(-129), "050400fe0101"},
      {gob::IntType(), Value::Int(0), "03040000"},
      {gob::UintType(), Value::Uint(256), "050600fe0100"},
      {gob::BoolType(), Value::Bool(false), "03020000"},
      {gob::BoolType(), Value::Bool(true), "03020001"},
      {gob::FloatType(), Value::Float(17.0), "050800fe3140"},
      {gob::StringType(), Value::String(""), "030c0000"},
      {gob::StringType(), Value::String("dev"), "060c0003646576"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(Hex(EncodeOne(c.type, c.value)), c.hex);
  }
}

// Whatever the encoder writes, the decoder reads back as the same value (zero struct fields
// stay off the wire, structs and maps always go).
TEST(GobEncoderTest, RoundTripThroughTheDecoder) {
  auto inner = gob::StructType("Inner", {{"B", gob::BoolType()}, {"F", gob::FloatType()}});
  auto type = gob::StructType(
      "Outer", {{"S", gob::StringType()},
                {"I", gob::IntType()},
                {"U", gob::UintType()},
                {"Raw", gob::BytesType()},
                {"In", inner},
                {"List", gob::SliceType("[]string", gob::StringType())},
                {"M", gob::MapType("map[string]string", gob::StringType(), gob::StringType())},
                {"Structs", gob::SliceType("[]Inner", inner)}});
  Value in = Value::StructOf("Inner");
  in.With("B", Value::Bool(true)).With("F", Value::Float(-0.5));
  Value zero_in = Value::StructOf("Inner");
  zero_in.With("B", Value::Bool(false));
  Value raw;
  raw.kind = gob::Kind::Bytes;
  raw.bytes = std::string("\0\xff", 2);
  Value v = Value::StructOf("Outer");
  v.With("S", Value::String(""))
      .With("I", Value::Int(-7))
      .With("U", Value::Uint(0))
      .With("Raw", raw)
      .With("In", zero_in)
      .With("List", Value::SliceOf({Value::String("a"), Value::String("")}))
      .With("M", Value::StringMap({{"k", "v"}, {"", ""}}))
      .With("Structs", Value::SliceOf({in, zero_in}));
  auto values = gobtest::DecodeAll(EncodeOne(type, v));
  ASSERT_TRUE(values.ok()) << values.error().text;
  ASSERT_EQ(values->size(), 1u);
  EXPECT_EQ(Render((*values)[0]),
            "{I:i:-7 Raw:b:00ff In:{} List:[\"a\" \"\"] M:map[\"\":\"\" \"k\":\"v\"] "
            "Structs:[{B:true F:f:bfe0000000000000} {}]}");
}

TEST(GobEncoderTest, MismatchesAreErrorsAndSendNothing) {
  auto point = gob::StructType("Point", {{"X", gob::IntType()}, {"Y", gob::IntType()}});
  Value wrong_kind = Value::StructOf("Point");
  wrong_kind.With("X", Value::String("1"));
  Value unknown_field = Value::StructOf("Point");
  unknown_field.With("Z", Value::Int(1));
  struct Case {
    Value value;
    const char* error;
  };
  const Case cases[] = {
      {wrong_kind, "gob: cannot send a string as int"},
      {unknown_field, "gob: struct Point has no field Z"},
      {Value::Int(1), "gob: cannot send an int as Point"},
  };
  for (const auto& c : cases) {
    gob::Encoder encoder;
    std::string out;
    auto status = encoder.Encode(point, c.value, out);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text, c.error);
    EXPECT_EQ(out, "");
    // The failed value sent no type definition, so the next value must carry it.
    Value ok = Value::StructOf("Point");
    ok.With("X", Value::Int(22)).With("Y", Value::Int(33));
    ASSERT_TRUE(encoder.Encode(point, ok, out).ok());
    EXPECT_EQ(Hex(out), "1fff8103010105506f696e7401ff82000102010158010400010159010400000007ff82012c014200");
  }
}

// The record of tests/unit/host/gobvectors (expectedMetadata), sent as the plug-in sends it.
host::PluginMetadata TestMetadata() {
  host::Command kx;
  kx.Name = "kx";
  kx.HelpText = "Help text.";
  kx.UsageDetails.Usage = "cf kx [COMMAND]\n\n   setting";
  kx.UsageDetails.Options = {{"-verbose|-v", "Print verbose debug information."},
                             {"-help|-h", "Help usage of this command."}};
  host::Command second;
  second.Name = "second";
  second.Alias = "s";
  host::PluginMetadata md;
  md.Name = "kx-test";
  md.Version = {1, 2, 3};
  md.MinCliVersion = {6, 7, 0};
  md.Commands = {kx, second};
  return md;
}

// Go's generator checks that a net/rpc server accepts data/kx_metadata.hex and hands the host
// this very record; here we check that the encoder still writes those bytes. To renew the file
// after a deliberate change, run with KX_WRITE_METADATA_HEX set, then the generator's check.
TEST(GobEncoderTest, MetadataRequestMatchesTheGoCheckedBytes) {
  auto request = host::EncodeRequest("CliRpcCmd.SetPluginMetadata", 0, host::records::PluginMetadataType(),
                                     host::records::MetadataValue(TestMetadata()));
  ASSERT_TRUE(request.ok()) << request.error().text;
  const std::string path = std::string(KX_TEST_DATA_DIR) + "/kx_metadata.hex";
  if (std::getenv("KX_WRITE_METADATA_HEX")) {
    std::ofstream(path) << Hex(*request) << "\n";
  }
  std::ifstream in(path);
  std::string committed;
  in >> committed;
  EXPECT_EQ(committed, Hex(*request));

  // And what our own decoder sees in it.
  auto values = gobtest::DecodeAll(*request);
  ASSERT_TRUE(values.ok()) << values.error().text;
  ASSERT_EQ(values->size(), 2u);
  EXPECT_EQ(Render((*values)[0]), "{ServiceMethod:\"CliRpcCmd.SetPluginMetadata\"}");
  EXPECT_EQ(Render((*values)[1]),
            "{Name:\"kx-test\" Version:{Major:i:1 Minor:i:2 Build:i:3} MinCliVersion:{Major:i:6 Minor:i:7} "
            "Commands:[{Name:\"kx\" HelpText:\"Help text.\" UsageDetails:{Usage:\"cf kx [COMMAND]\\x0a\\x0a   setting\" "
            "Options:map[\"-help|-h\":\"Help usage of this command.\" \"-verbose|-v\":\"Print verbose debug "
            "information.\"]}} {Name:\"second\" Alias:\"s\" UsageDetails:{Options:map[]}}]}");
}

}  // namespace
