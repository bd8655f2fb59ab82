// The decoder's side of type definitions: the types every stream knows in advance, the
// definitions a stream sends, and the check that a value's types are all defined.
#include <utility>

#include "host/gob_decoder.h"
#include "host/gob_wire.h"

namespace host::gob {

using wire::FitsTypeId;
using wire::GobError;

// Registers the types that describe types as ordinary entries in types_, so that ReceiveType can
// decode a definition with the same StructValue that reads user values. The source is held by
// reference and must outlive the decoder.
Decoder::Decoder(ByteSource& source, Limits limits) : source_(source), limits_(limits) {
  using S = TypeDef::Shape;
  // Field names passed here are looked up again as strings by TypeFromWire, IntField and
  // CommonName. A spelling changed in one place alone makes the lookup miss, and a miss reads as
  // zero or an empty name. The order counts too, because gob identifies a field by its position.
  auto structure = [this](int32_t id, const char* name, std::vector<std::pair<SharedName, int32_t>> fields) {
    TypeDef t;
    t.id = id;
    t.shape = S::Struct;
    t.name = name;
    t.fields = std::move(fields);
    types_[id] = std::move(t);
  };
  // The type descriptions themselves, exactly as every Go decoder knows them in advance.
  structure(wire::kWireType, "wireType",
            {{"ArrayT", wire::kArrayType},
             {"SliceT", wire::kSliceType},
             {"StructT", wire::kStructType},
             {"MapT", wire::kMapType},
             {"GobEncoderT", wire::kGobEncoderType},
             {"BinaryMarshalerT", wire::kGobEncoderType},
             {"TextMarshalerT", wire::kGobEncoderType}});
  structure(wire::kArrayType, "arrayType",
            {{"CommonType", wire::kCommonType}, {"Elem", wire::kInt}, {"Len", wire::kInt}});
  structure(wire::kCommonType, "CommonType", {{"Name", wire::kString}, {"Id", wire::kInt}});
  structure(wire::kSliceType, "sliceType", {{"CommonType", wire::kCommonType}, {"Elem", wire::kInt}});
  structure(wire::kStructType, "structType",
            {{"CommonType", wire::kCommonType}, {"Field", wire::kFieldTypeSlice}});
  structure(wire::kFieldType, "fieldType", {{"Name", wire::kString}, {"Id", wire::kInt}});
  // Filled in by hand because the helper above builds structs only.
  TypeDef field_slice;
  field_slice.id = wire::kFieldTypeSlice;
  field_slice.shape = S::Slice;
  field_slice.name = "[]*gob.fieldType";
  field_slice.elem = wire::kFieldType;
  types_[wire::kFieldTypeSlice] = field_slice;
  structure(wire::kMapType, "mapType",
            {{"CommonType", wire::kCommonType}, {"Key", wire::kInt}, {"Elem", wire::kInt}});
  structure(wire::kGobEncoderType, "gobEncoderType", {{"CommonType", wire::kCommonType}});
}

common::Status Decoder::ReceiveType(int64_t id) {
  // The bootstrap ids 16 to 24 fall under this bound, so a stream cannot replace the records used
  // to read its own later definitions. Id 20 is refused, 64 and up pass.
  if (id < wire::kFirstUserId) {
    return GobError("type id " + std::to_string(id) + " is reserved and cannot be defined");
  }
  // Refusing a second definition also keeps checked_ valid: an id that passed CheckTypeKnown never
  // changes its meaning afterwards.
  if (types_.count(static_cast<int32_t>(id))) {
    return GobError("type id " + std::to_string(id) + " is defined twice");
  }
  auto wire_value = StructValue(types_.at(wire::kWireType), 0);
  if (!wire_value) return wire_value.error();
  auto def = TypeFromWire(*wire_value, id);
  if (!def) return def.error();
  // Stored only once the whole definition was read and converted, so a failed one leaves types_ as
  // it was. The ids it refers to may still be undefined here; CheckTypeKnown looks at them later.
  types_[static_cast<int32_t>(id)] = std::move(*def);
  return {};
}

namespace {

// An int field of a decoded type description; absent means zero.
int64_t IntField(const Value& v, std::string_view name) {
  const Value* f = v.Field(name);
  return (f && f->kind == Kind::Int) ? f->integer : 0;
}

std::string CommonName(const Value& v) {
  const Value* common = v.Field("CommonType");
  const Value* name = common ? common->Field("Name") : nullptr;
  return (name && name->kind == Kind::String) ? name->bytes : std::string();
}

}  // namespace

// Turns a decoded wireType struct into a TypeDef. Exactly one field must be set, and its name
// selects the shape; field_names and items run in parallel, so index 0 of each belongs to that one
// field.
common::Result<Decoder::TypeDef> Decoder::TypeFromWire(const Value& wire_value, int64_t id) {
  const std::string where = "type definition for id " + std::to_string(id);
  if (wire_value.items.empty()) return GobError(where + " describes no type");
  if (wire_value.items.size() > 1) return GobError(where + " describes more than one type");
  const std::string& which = wire_value.field_names[0];
  const Value& desc = wire_value.items[0];
  TypeDef def;
  def.id = static_cast<int32_t>(id);
  def.name = CommonName(desc);
  // A missing id reads as 0 and passes the range check here. CheckTypeKnown then rejects it, since
  // 0 is neither a basic id nor a key of types_.
  auto type_id = [&](std::string_view field, int32_t& out) -> common::Status {
    int64_t v = IntField(desc, field);
    if (!FitsTypeId(v)) return GobError(where + " names type id " + std::to_string(v));
    out = static_cast<int32_t>(v);
    return {};
  };
  common::Status status;
  if (which == "ArrayT") {
    def.shape = TypeDef::Shape::Array;
    status = type_id("Elem", def.elem);
    def.length = IntField(desc, "Len");
    if (def.length < 0) return GobError(where + " has a negative array length");
  } else if (which == "SliceT") {
    def.shape = TypeDef::Shape::Slice;
    status = type_id("Elem", def.elem);
  } else if (which == "MapT") {
    def.shape = TypeDef::Shape::Map;
    status = type_id("Key", def.key);
    // The element is read only if the key was good, so a key error is not overwritten.
    if (status.ok()) status = type_id("Elem", def.elem);
  } else if (which == "StructT") {
    def.shape = TypeDef::Shape::Struct;
    const Value* fields = desc.Field("Field");
    // An empty field list is a zero value that gob leaves out, so a null here means a struct
    // without fields, not an error.
    if (fields) {
      for (const Value& f : fields->items) {
        const Value* name = f.Field("Name");
        int64_t fid = IntField(f, "Id");
        if (!FitsTypeId(fid)) return GobError(where + " names type id " + std::to_string(fid));
        def.fields.emplace_back(name ? name->bytes : std::string(), static_cast<int32_t>(fid));
      }
    }
  } else {
    // Of the seven wireType fields, only the three marshaler ones are left at this point.
    def.shape = TypeDef::Shape::Encoded;
    def.marshaler = which == "GobEncoderT"        ? Marshaler::Gob
                    : which == "BinaryMarshalerT" ? Marshaler::Binary
                                                  : Marshaler::Text;
  }
  if (!status.ok()) return status.error();
  return def;
}

std::string Decoder::Label(const TypeDef& type) {
  return type.name.empty() ? "type id " + std::to_string(type.id) : type.name.str();
}

const Decoder::TypeDef* Decoder::Find(int32_t id) const {
  auto it = types_.find(id);
  return it == types_.end() ? nullptr : &it->second;
}

// Walks everything reachable from the id with an explicit worklist. If struct 65 has a field of
// slice type 66 whose elements are 65, the walk visits 65, then 66, then drops the second 65 and
// ends.
common::Status Decoder::CheckTypeKnown(int32_t id) {
  // Every type a value may reach must be defined before the value; a type may refer to
  // itself, so this walk keeps a seen set instead of recursing.
  std::vector<int32_t> todo{id};
  std::set<int32_t> seen;
  while (!todo.empty()) {
    int32_t t = todo.back();
    todo.pop_back();
    if (checked_.count(t) || !seen.insert(t).second) continue;
    // Basic ids 1 to 8 have no entry in types_, so they must be skipped before Find would report
    // them as unknown.
    if (t >= wire::kBool && t <= wire::kInterface) continue;
    const TypeDef* def = Find(t);
    if (!def) return GobError("unknown type id " + std::to_string(t));
    switch (def->shape) {
      case TypeDef::Shape::Map:
        todo.push_back(def->key);
        todo.push_back(def->elem);
        break;
      case TypeDef::Shape::Array:
      case TypeDef::Shape::Slice:
        todo.push_back(def->elem);
        break;
      case TypeDef::Shape::Struct:
        for (const auto& f : def->fields) todo.push_back(f.second);
        break;
      case TypeDef::Shape::Encoded:
        break;
    }
  }
  // Reached only when the whole walk succeeded. Every id in checked_ therefore has all its inner
  // types defined, which is what lets a later walk stop at it.
  checked_.insert(seen.begin(), seen.end());
  return {};
}

}  // namespace host::gob
