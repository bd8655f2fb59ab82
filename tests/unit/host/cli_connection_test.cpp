// The typed host calls of RpcCliConnection against an in-process fake host: what each call
// sends, how each reply lands in the records, and replies of the wrong shape.
#include <gtest/gtest.h>

#include "fake_rpc_host.h"
#include "gob_render.h"
#include "host/cli_connection.h"
#include "host/records.h"

namespace {

using rpctest::Answer;
using rpctest::FakeRpcHost;
using rpctest::Request;
namespace gob = host::gob;

// The host's record types, as far as the replies below fill them.
const gob::TypePtr kGuidName = gob::StructType("SpaceFields", {{"Guid", gob::StringType()}, {"Name", gob::StringType()}});
// The guid and name sit one level down, under a field named after the embedded record, which is
// how gob carries Go's embedded structs.
const gob::TypePtr kSpace = gob::StructType("Space", {{"SpaceFields", kGuidName}});
// The quota has a Name of its own, which must not end up as the organization's name.
const gob::TypePtr kOrg = gob::StructType(
    "Organization",
    {{"OrganizationFields",
      gob::StructType("OrganizationFields", {{"Guid", gob::StringType()},
                                             {"Name", gob::StringType()},
                                             {"QuotaDefinition", gob::StructType("QuotaFields", {{"Name", gob::StringType()}})}})}});
// The space's own guid and name are in GetSpaces_Model; Organization and Applications repeat the
// same field names with other values, so a reader that picks the wrong level shows up in the
// result.
const gob::TypePtr kSpaceModel = gob::StructType(
    "GetSpace_Model", {{"GetSpaces_Model", kGuidName},
                       {"Organization", kGuidName},
                       {"Applications", gob::SliceType("[]GetSpace_Apps", kGuidName)}});

// The struct name is left empty because the same pair fills several records; the field layout
// comes from the type handed to the encoder beside the value.
gob::Value GuidName(const std::string& guid, const std::string& name) {
  gob::Value v = gob::Value::StructOf("");
  v.With("Guid", gob::Value::String(guid)).With("Name", gob::Value::String(name));
  return v;
}

// A fake host that answers every call with one reply.
struct Host {
  gob::TypePtr type;
  gob::Value reply;
  // The reply repeats the method and sequence number of the request, and its empty error text
  // marks success.
  FakeRpcHost fake{[this](const Request& r) { return Answer{rpctest::Response(r.method, r.seq, "", type, reply)}; }};
};

// Renders a typed result the way kx_hostprobe prints it; an error the host itself answered
// shows as "answered:", a failed call as "error:".
template <class T>
std::string Show(const common::Result<T>& r) {
  if (!r) return (r.error().answered ? "answered: " : "error: ") + r.error().text;
  // The branches must be chosen at compile time: a bool or a string has no Guid member, so an
  // ordinary if would not compile for them.
  if constexpr (std::is_same_v<T, bool>) {
    return *r ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return *r;
  } else {
    return "guid=" + r->Guid + " name=" + r->Name;
  }
}

// Each row is one call, checked in both directions: the method and argument that reached the host,
// and the result the caller got back.
TEST(CliConnectionTest, EachCallSendsItsMethodAndArgumentAndReadsItsRecord) {
  gob::Value org = gob::Value::StructOf("Organization");
  gob::Value org_fields = GuidName("org-guid", "my-org");
  // A second Name, "default", beside "my-org": the expected text holds only the latter.
  gob::Value quota = gob::Value::StructOf("QuotaFields");
  quota.With("Name", gob::Value::String("default"));
  org_fields.With("QuotaDefinition", quota);
  org.With("OrganizationFields", org_fields);
  gob::Value space = gob::Value::StructOf("Space");
  space.With("SpaceFields", GuidName("space-guid", "dev"));
  gob::Value model = gob::Value::StructOf("GetSpace_Model");
  model.With("GetSpaces_Model", GuidName("model-guid", "prod"))
      .With("Organization", GuidName("o", "org"))
      .With("Applications", gob::Value::SliceOf({GuidName("a", "app")}));
  // With no space targeted the reply is still a success, whose guid and name are empty; the
  // expected text is "guid= name=", not an error.
  gob::Value empty_space = gob::Value::StructOf("Space");
  empty_space.With("SpaceFields", GuidName("", ""));

  struct Case {
    const char* name;
    gob::TypePtr type;
    gob::Value reply;
    // The rows go through the CliConnection interface. IsMinCliVersion is reached by a downcast,
    // which holds because the loop below passes an RpcCliConnection.
    std::function<std::string(host::CliConnection&)> call;
    // arg is the rendered form, quotes included: a call without an argument is expected to send an
    // empty string, shown as two quote marks.
    std::string method, arg, shown;
  };
  const Case cases[] = {
      {"ApiEndpoint", gob::StringType(), gob::Value::String("https://api.example.test"),
       [](host::CliConnection& c) { return Show(c.ApiEndpoint()); }, "CliRpcCmd.ApiEndpoint", "\"\"",
       "https://api.example.test"},
      {"IsLoggedIn", gob::BoolType(), gob::Value::Bool(false),
       [](host::CliConnection& c) { return Show(c.IsLoggedIn()); }, "CliRpcCmd.IsLoggedIn", "\"\"", "false"},
      {"GetCurrentOrg", kOrg, org, [](host::CliConnection& c) { return Show(c.GetCurrentOrg()); },
       "CliRpcCmd.GetCurrentOrg", "\"\"", "guid=org-guid name=my-org"},
      {"GetCurrentSpace", kSpace, space, [](host::CliConnection& c) { return Show(c.GetCurrentSpace()); },
       "CliRpcCmd.GetCurrentSpace", "\"\"", "guid=space-guid name=dev"},
      {"GetCurrentSpace, none targeted", kSpace, empty_space,
       [](host::CliConnection& c) { return Show(c.GetCurrentSpace()); }, "CliRpcCmd.GetCurrentSpace", "\"\"",
       "guid= name="},
      {"AccessToken", gob::StringType(), gob::Value::String("bearer abc"),
       [](host::CliConnection& c) { return Show(c.AccessToken()); }, "CliRpcCmd.AccessToken", "\"\"", "bearer abc"},
      {"GetSpace", kSpaceModel, model, [](host::CliConnection& c) { return Show(c.GetSpace("prod")); },
       "CliRpcCmd.GetSpace", "\"prod\"", "guid=model-guid name=prod"},
      {"IsMinCliVersion", gob::BoolType(), gob::Value::Bool(true),
       [](host::CliConnection& c) { return Show(static_cast<host::RpcCliConnection&>(c).IsMinCliVersion("6.7.0")); },
       "CliRpcCmd.IsMinCliVersion", "\"6.7.0\"", "true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each row, so the requests counted below belong to this row alone.
    Host h{c.type, c.reply};
    host::RpcCliConnection connection(h.fake.port());
    EXPECT_EQ(c.call(connection), c.shown);
    // No waiting is needed: the fake host stores a request before it sends the answer, so it is
    // there once the call has returned.
    auto requests = h.fake.requests();
    // Exactly one request shows that the call was neither repeated nor preceded by another. It is
    // an ASSERT because requests[0] would be out of range on an empty list.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, c.method);
    EXPECT_EQ(requests[0].arg, c.arg);
  }
}

// Sends a nested record as the argument and compares its rendering as a whole, so a renamed,
// missing or extra field fails the test.
TEST(CliConnectionTest, MetadataTravelsAsTheHostsRecord) {
  Host h{gob::BoolType(), gob::Value::Bool(true)};
  host::RpcCliConnection connection(h.fake.port());
  host::Command command;
  command.Name = "kx";
  command.HelpText = "Help.";
  command.UsageDetails.Usage = "cf kx";
  command.UsageDetails.Options = {{"-h", "Help."}};
  host::PluginMetadata md;
  md.Name = "Veltra-Kestrix";
  // The two zeros are deliberate input: gob leaves zero fields out, so only Major appears in the
  // expected text.
  md.Version = {1, 0, 0};
  md.Commands = {command};
  auto accepted = connection.SetPluginMetadata(md);
  // The error text is read only when the assertion fails, and the value below only when it holds.
  ASSERT_TRUE(accepted.ok()) << accepted.error().text;
  EXPECT_TRUE(*accepted);
  auto requests = h.fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "CliRpcCmd.SetPluginMetadata");
  // The unset Alias is missing altogether, while MinCliVersion, a struct whose numbers are all
  // zero, still appears as {}.
  EXPECT_EQ(requests[0].arg,
            "{Name:\"Veltra-Kestrix\" Version:{Major:i:1} MinCliVersion:{} Commands:[{Name:\"kx\" "
            "HelpText:\"Help.\" UsageDetails:{Usage:\"cf kx\" Options:map[\"-h\":\"Help.\"]}}]}");
}

// Go's own bytes for an Organization reply land in the record too.
TEST(CliConnectionTest, GoOrganizationReply) {
  const auto vectors = gobtest::ReadVectors();
  // Declared before the fake host, whose handler refers to it from another thread; it must outlive
  // that thread.
  const std::string stream = gobtest::FindVector(vectors, "rpc_current_org_response").bytes;
  // The stored stream is sent as it is: unlike the replies built by Response, it copies nothing
  // from the request.
  FakeRpcHost fake([&](const Request&) { return Answer{stream}; });
  host::RpcCliConnection connection(fake.port());
  EXPECT_EQ(Show(connection.GetCurrentOrg()), "guid=org-guid-1 name=my-org");
}

// These replies are well-formed streams that carry no error text, but their types do not fit the
// record asked for. The failure therefore arises on the caller's side and shows as "error:", not
// "answered:". The message names the call, the type found and the type expected, and for a nested
// value the field as well.
TEST(CliConnectionTest, RepliesOfTheWrongShapeAreErrors) {
  gob::Value bad_guid = gob::Value::StructOf("Space");
  gob::Value fields = gob::Value::StructOf("SpaceFields");
  // The number must not be zero, as gob would leave a zero field out and there would be no wrongly
  // typed Guid to find.
  fields.With("Guid", gob::Value::Int(7));
  bad_guid.With("SpaceFields", fields);
  // Declares Guid as an int to match the value above; the encoder has to accept the pair, since
  // Response treats a refusal as a test failure.
  const gob::TypePtr int_guid =
      gob::StructType("Space", {{"SpaceFields", gob::StructType("SpaceFields", {{"Guid", gob::IntType()}})}});
  // Here the embedded record itself is a string, so the mismatch lies one level higher and the
  // message names SpaceFields rather than Guid.
  gob::Value flat = gob::Value::StructOf("Space");
  flat.With("SpaceFields", gob::Value::String("x"));
  const gob::TypePtr flat_type = gob::StructType("Space", {{"SpaceFields", gob::StringType()}});

  // No separate method column is needed, because the expected message contains the method name.
  struct Case {
    const char* name;
    gob::TypePtr type;
    gob::Value reply;
    std::function<std::string(host::CliConnection&)> call;
    std::string shown;
  };
  const Case cases[] = {
      {"string for a struct", gob::StringType(), gob::Value::String("x"),
       [](host::CliConnection& c) { return Show(c.GetCurrentOrg()); },
       "error: cf host call CliRpcCmd.GetCurrentOrg: the host answered with a string where a struct was expected"},
      {"struct for a string", kSpace, gob::Value::StructOf("Space"),
       [](host::CliConnection& c) { return Show(c.ApiEndpoint()); },
       "error: cf host call CliRpcCmd.ApiEndpoint: the host answered with a struct where a string was expected"},
      {"string for a bool", gob::StringType(), gob::Value::String("true"),
       [](host::CliConnection& c) { return Show(c.IsLoggedIn()); },
       "error: cf host call CliRpcCmd.IsLoggedIn: the host answered with a string where a bool was expected"},
      {"int guid", int_guid, bad_guid, [](host::CliConnection& c) { return Show(c.GetCurrentSpace()); },
       "error: cf host call CliRpcCmd.GetCurrentSpace: the host's answer has an int in field Guid where a string "
       "was expected"},
      {"embedded record not a struct", flat_type, flat, [](host::CliConnection& c) { return Show(c.GetCurrentSpace()); },
       "error: cf host call CliRpcCmd.GetCurrentSpace: the host's answer has a string in field SpaceFields where a "
       "struct was expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host h{c.type, c.reply};
    host::RpcCliConnection connection(h.fake.port());
    // The full text is compared, so the wording, down to "a string" and "an int", is part of what
    // is tested.
    EXPECT_EQ(c.call(connection), c.shown);
  }
}

// An error the host reports keeps its exact text, without the "cf host call" prefix that the shape
// errors above carry, and sets the answered flag, which Show turns into "answered:".
TEST(CliConnectionTest, HostErrorsPassThroughUnchanged) {
  // The error travels in the response header, followed by an empty struct as the body.
  FakeRpcHost fake([](const Request& r) { return Answer{rpctest::ErrorResponse(r.method, r.seq, "Space prod not found")}; });
  host::RpcCliConnection connection(fake.port());
  EXPECT_EQ(Show(connection.GetSpace("prod")), "answered: Space prod not found");
}

}  // namespace
