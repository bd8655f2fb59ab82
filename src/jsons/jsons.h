// A small JSON value model with shared objects and arrays, read and written by path texts such
// as "data.0/name". The six operations that JsonObj works through can be rebound.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"

namespace jsons {

class JsonValue;
class JsonObj;

// The contents of an array and of an object.
using Elements = std::vector<JsonValue>;
using Members = std::map<std::string, JsonValue>;
using ArrayPtr = std::shared_ptr<Elements>;
using ObjectPtr = std::shared_ptr<Members>;

// Nesting deeper than this is refused when reading text and when writing or rendering values,
// so that neither hostile input nor a value that holds itself can exhaust the stack.
inline constexpr int kMaxDepth = 512;

enum class Kind { Null, Bool, Int, Float, String, Array, Object };

// Any JSON value. Arrays and objects are held by reference: copying a JsonValue shares them.
// Construction performs the conversion of stored values: a JsonObj becomes its (shared) map,
// a list of plain values becomes a new array of converted elements.
class JsonValue {
 public:
  JsonValue() = default;  // null
  JsonValue(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  JsonValue(bool b) : v_(b) {}  // NOLINT
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  JsonValue(T i) : v_(static_cast<int64_t>(i)) {}  // NOLINT
  JsonValue(double d) : v_(d) {}  // NOLINT
  JsonValue(const char* s) : v_(std::string(s)) {}  // NOLINT
  JsonValue(std::string s) : v_(std::move(s)) {}  // NOLINT
  JsonValue(std::string_view s) : v_(std::string(s)) {}  // NOLINT
  // A missing array or object pointer gives null.
  JsonValue(ArrayPtr a);  // NOLINT
  JsonValue(ObjectPtr o);  // NOLINT
  // Shares the object's map; an absent JsonObj gives null.
  JsonValue(const JsonObj& obj);  // NOLINT
  // A new array holding each element converted.
  template <class T>
  JsonValue(const std::vector<T>& list) {  // NOLINT
    auto array = std::make_shared<Elements>();
    array->reserve(list.size());
    for (const auto& item : list) array->emplace_back(item);
    v_ = std::move(array);
  }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }

  // Raw access for code that has already tested the kind.
  bool boolean() const { return std::get<bool>(v_); }
  int64_t integer() const { return std::get<int64_t>(v_); }
  double floating() const { return std::get<double>(v_); }
  const std::string& text() const { return std::get<std::string>(v_); }
  const ArrayPtr& array() const { return std::get<ArrayPtr>(v_); }
  const ObjectPtr& object() const { return std::get<ObjectPtr>(v_); }

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, ArrayPtr, ObjectPtr> v_;
};

// (value, found or success flag), the result of reading and writing by path.
using Found = std::pair<JsonValue, bool>;

// Kind tests; each is false for null.
bool isKind(const JsonValue& v, Kind kind);
bool isBool(const JsonValue& v);
bool isString(const JsonValue& v);
bool isInt(const JsonValue& v);
bool isFloat(const JsonValue& v);
bool isNumber(const JsonValue& v);
bool isMap(const JsonValue& v);
bool isSlice(const JsonValue& v);

// Conversions; a value of another kind gives the zero result.
bool toBool(const JsonValue& v);
std::string toString(const JsonValue& v);
double toNumber(const JsonValue& v);
ObjectPtr toMap(const JsonValue& v);    // shared with the source; nullptr when not an object
ArrayPtr toSlice(const JsonValue& v);   // shared with the source; a new empty array otherwise

// Typed getters on any root (object or array): (result, true) only when the path designates a
// value of the right kind. They never convert between kinds.
std::pair<std::string, bool> GetString(const JsonValue& root, std::string_view path);
std::pair<bool, bool> GetBool(const JsonValue& root, std::string_view path);
std::pair<double, bool> GetNumber(const JsonValue& root, std::string_view path);
std::pair<Elements, bool> GetSlice(const JsonValue& root, std::string_view path);
std::pair<ObjectPtr, bool> GetMap(const JsonValue& root, std::string_view path);

// The built-in operations.
common::Result<std::string> dump(const JsonValue& v);        // compact, members sorted by name
common::Result<std::string> dumpIndent(const JsonValue& v);  // two spaces per level
// (Both fail with an error that IsOutOfMemory recognises when memory runs out.)
// Merges the top-level members of `text` into `target` (nothing stored when target is null);
// the target is unchanged on any error. Strings holding invalid UTF-8 are read as Repaired
// says. Values that would take more memory than LoadBudget allows are refused with an error
// that IsTooLarge recognises, before they take it; memory that runs out all the same gives
// an error that IsOutOfMemory recognises, never an exception.
common::Status load(const ObjectPtr& target, std::string_view text);

// The text as a lenient reader takes it, the way the host's own language reads JSON: each byte
// of an invalid UTF-8 sequence becomes U+FFFD (EF BF BD), and each \u escape of an unpaired
// surrogate inside a string becomes \ufffd. Such bytes outside strings leave the text no JSON
// either way. Nothing when the text needs no change.
std::optional<std::string> Repaired(std::string_view text);

// Estimated bytes of memory that `load` may spend on the values of a text of `size` bytes:
// a multiple of the size plus a floor for small texts, never more than a fixed ceiling.
size_t LoadBudget(size_t size);
// True for the error of a load refused by its memory budget.
bool IsTooLarge(const common::Error& error);
// True for the error of a load or dump that ran out of memory (an allocation failed).
bool IsOutOfMemory(const common::Error& error);
Found get(const JsonValue& root, std::string_view path);
Found set(const JsonValue& root, std::string_view path, const JsonValue& value);
Found put(const JsonValue& root, std::string_view path, const JsonValue& value);

// The path engine's single steps and member access.
Found _get(const JsonValue& current, std::string_view step);
Found _set(const JsonValue& current, std::string_view step, const JsonValue& value);
Found mapIndex(const Members& object, const std::string& name);
void setMapIndex(Members& object, const std::string& name, const JsonValue& value);

// The replaceable operations through which JsonObj works; each starts bound to its built-in.
extern std::function<common::Result<std::string>(const JsonValue&)> Dump;
extern std::function<common::Result<std::string>(const JsonValue&)> DumpIndent;
extern std::function<common::Status(const ObjectPtr&, std::string_view)> Load;
extern std::function<Found(const JsonValue&, std::string_view)> Get;
extern std::function<Found(const JsonValue&, std::string_view, const JsonValue&)> Set;
extern std::function<Found(const JsonValue&, std::string_view, const JsonValue&)> Put;

}  // namespace jsons
