/*
 * Translates between the host's records and gob values, in both directions. For sending,
 * MetadataValue builds a tree of values whose field names match those in the type from
 * PluginMetadataType, and an encoder is given the two together. For reading, each reply function
 * checks the kind of the decoded value first and turns a mismatch into an error text. The three
 * replies that carry a Guid and a Name share one template and differ in the record type and the
 * name of the embedded struct.
 */
#include "host/records.h"

namespace host::records {

namespace {

using gob::Kind;
using gob::Value;

common::Error Unexpected(const Value& reply, Kind wanted) {
  return common::Error{"the host answered with " + gob::KindWithArticle(reply.kind) + " where " +
                   gob::KindWithArticle(wanted) + " was expected"};
}

// A struct field that gob may have left out (zero values are not sent).
common::Result<const Value*> Member(const Value& record, const char* name, Kind kind) {
  // A null pointer inside a successful result means the field was left out. Callers therefore test
  // twice: the result for an error, then the pointer for presence.
  const Value* f = record.Field(name);
  if (f && f->kind != kind) {
    return common::Error{"the host's answer has " + gob::KindWithArticle(f->kind) + " in field " + name + " where " +
                     gob::KindWithArticle(kind) + " was expected"};
  }
  return f;
}

// Guid and Name of the struct embedded under `embedded`.
template <class Record>
common::Result<Record> GuidAndName(const Value& reply, const char* embedded) {
  if (reply.kind != Kind::Struct) return Unexpected(reply, Kind::Struct);
  auto inner = Member(reply, embedded, Kind::Struct);
  if (!inner) return inner.error();
  Record record;
  // An embedded struct that was not sent had only zero values, so the answer is a record with
  // empty Guid and Name, not an error.
  if (!*inner) return record;
  auto guid = Member(**inner, "Guid", Kind::String);
  if (!guid) return guid.error();
  auto name = Member(**inner, "Name", Kind::String);
  if (!name) return name.error();
  // A missing Guid or Name leaves the record's default in place; one can be present without the
  // other.
  if (*guid) record.Guid = (*guid)->bytes;
  if (*name) record.Name = (*name)->bytes;
  return record;
}

Value VersionValue(const VersionType& v) {
  Value out = Value::StructOf("VersionType");
  out.With("Major", Value::Int(v.Major)).With("Minor", Value::Int(v.Minor)).With("Build", Value::Int(v.Build));
  return out;
}

}  // namespace

const gob::TypePtr& PluginMetadataType() {
  // Built once, on the first call, and shared from then on; the initialisation of a local static
  // is also safe when threads race to it.
  static const gob::TypePtr t = [] {
    // One type object serves both Version and MinCliVersion below.
    auto version = gob::StructType(
        "VersionType", {{"Major", gob::IntType()}, {"Minor", gob::IntType()}, {"Build", gob::IntType()}});
    auto options = gob::MapType("map[string]string", gob::StringType(), gob::StringType());
    auto usage = gob::StructType("Usage", {{"Usage", gob::StringType()}, {"Options", options}});
    auto command = gob::StructType("Command", {{"Name", gob::StringType()},
                                               {"Alias", gob::StringType()},
                                               {"HelpText", gob::StringType()},
                                               {"UsageDetails", usage}});
    return gob::StructType("PluginMetadata", {{"Name", gob::StringType()},
                                              {"Version", version},
                                              {"MinCliVersion", version},
                                              {"Commands", gob::SliceType("[]plugin.Command", command)}});
  }();
  return t;
}

Value MetadataValue(const PluginMetadata& metadata) {
  std::vector<Value> commands;
  for (const Command& c : metadata.Commands) {
    // StringMap is given a list of pairs, so the options are copied out in the order in which the
    // container yields them.
    std::vector<std::pair<std::string, std::string>> options(c.UsageDetails.Options.begin(),
                                                             c.UsageDetails.Options.end());
    Value usage = Value::StructOf("Usage");
    usage.With("Usage", Value::String(c.UsageDetails.Usage)).With("Options", Value::StringMap(options));
    Value command = Value::StructOf("Command");
    command.With("Name", Value::String(c.Name))
        .With("Alias", Value::String(c.Alias))
        .With("HelpText", Value::String(c.HelpText))
        .With("UsageDetails", std::move(usage));
    commands.push_back(std::move(command));
  }
  Value out = Value::StructOf("PluginMetadata");
  out.With("Name", Value::String(metadata.Name))
      .With("Version", VersionValue(metadata.Version))
      .With("MinCliVersion", VersionValue(metadata.MinCliVersion))
      .With("Commands", Value::SliceOf(std::move(commands)));
  return out;
}

common::Result<std::string> StringReply(const Value& reply) {
  // A reply of the wrong kind must stop here, because bytes holds the answer only for a string.
  if (reply.kind != Kind::String) return Unexpected(reply, Kind::String);
  return reply.bytes;
}

common::Result<bool> BoolReply(const Value& reply) {
  if (reply.kind != Kind::Bool) return Unexpected(reply, Kind::Bool);
  return reply.boolean;
}

common::Result<Org> OrgReply(const Value& reply) { return GuidAndName<Org>(reply, "OrganizationFields"); }

common::Result<Space> SpaceReply(const Value& reply) { return GuidAndName<Space>(reply, "SpaceFields"); }

common::Result<Space> GetSpaceReply(const Value& reply) { return GuidAndName<Space>(reply, "GetSpaces_Model"); }

}  // namespace host::records
