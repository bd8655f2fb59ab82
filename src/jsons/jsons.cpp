// The path engine, kind tests, conversions, typed getters and the replaceable operations.
#include "jsons/jsons.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace jsons {

// A null pointer leaves the value null, so a value of kind Array has an array behind it and the
// code below can dereference it. The object constructor keeps the same rule.
JsonValue::JsonValue(ArrayPtr a) {
  if (a) v_ = std::move(a);
}

JsonValue::JsonValue(ObjectPtr o) {
  if (o) v_ = std::move(o);
}

// ---- kind tests and conversions ----

bool isKind(const JsonValue& v, Kind kind) { return !v.isNull() && v.kind() == kind; }
// These tests are false for null, since isKind rules it out before it asks for the kind.
bool isBool(const JsonValue& v) { return isKind(v, Kind::Bool); }
bool isString(const JsonValue& v) { return isKind(v, Kind::String); }
bool isInt(const JsonValue& v) { return isKind(v, Kind::Int); }
bool isFloat(const JsonValue& v) { return isKind(v, Kind::Float); }
bool isNumber(const JsonValue& v) { return isFloat(v) || isInt(v); }
bool isMap(const JsonValue& v) { return isKind(v, Kind::Object); }
bool isSlice(const JsonValue& v) { return isKind(v, Kind::Array); }

bool toBool(const JsonValue& v) { return isBool(v) && v.boolean(); }

std::string toString(const JsonValue& v) { return isString(v) ? v.text() : std::string(); }

double toNumber(const JsonValue& v) {
  if (isFloat(v)) return v.floating();
  // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
  if (isInt(v)) return static_cast<double>(v.integer());
  return 0;
}

ObjectPtr toMap(const JsonValue& v) { return isMap(v) ? v.object() : nullptr; }

// Never returns a null pointer. For an array it is the shared one; otherwise it is a new empty
// array, and adding to that changes nothing stored.
ArrayPtr toSlice(const JsonValue& v) {
  return isSlice(v) ? v.array() : std::make_shared<Elements>();
}

// ---- the path engine ----

namespace {

// Drops every "/" at both ends.
std::string_view trimSlashes(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The element position of an index step such as ".1", ".+1" or ".-0", checked against `size`.
std::optional<size_t> indexOf(std::string_view step, size_t size) {
  std::string_view digits = step.substr(1);  // after the "."
  bool negative = false;
  // One sign is removed by hand, because from_chars accepts no plus and, for an unsigned type, no
  // minus. A second sign, as in ".+-1", therefore fails to parse.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // The whole text must be digits: ".1x" stops early and is refused, as is a number too large for
  // 64 bits.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (negative && magnitude != 0) return std::nullopt;
  // With three elements, ".2" and ".+2" give 2, ".-0" gives 0, and ".3" and ".-1" give nothing.
  if (magnitude >= size) return std::nullopt;
  return static_cast<size_t>(magnitude);
}

bool isIndexStep(const JsonValue& current, std::string_view step) {
  return isSlice(current) && !step.empty() && step.front() == '.';
}

}  // namespace

Found mapIndex(const Members& object, const std::string& name) {
  auto it = object.find(name);
  if (it == object.end()) return Found();
  // A member that holds null counts as found.
  return {it->second, true};
}

void setMapIndex(Members& object, const std::string& name, const JsonValue& value) {
  if (value.isNull()) {
    object.erase(name);
  } else {
    object[name] = value;
  }
}

// Takes one step, the text between two slashes. For an object, "a.1" is split at the last dot:
// member "a" is fetched, then ".1" is applied to it. "a.1.2" therefore looks for a member named
// "a.1"; an element of a nested array is reached as "a.1/.2".
Found _get(const JsonValue& current, std::string_view step) {
  if (isIndexStep(current, step)) {
    const Elements& array = *current.array();
    auto index = indexOf(step, array.size());
    if (!index) return Found();
    return {array[*index], true};
  }
  if (isMap(current)) {
    size_t dot = step.rfind('.');
    if (dot == std::string_view::npos) return mapIndex(*current.object(), std::string(step));
    auto [member, found] = mapIndex(*current.object(), std::string(step.substr(0, dot)));
    if (!found) return Found();
    return _get(member, step.substr(dot));
  }
  return Found();
}

// Splits the step as _get does. Here the last part must lead to an existing array element or to an
// object; arrays are not extended.
Found _set(const JsonValue& current, std::string_view step, const JsonValue& value) {
  if (isIndexStep(current, step)) {
    Elements& array = *current.array();
    auto index = indexOf(step, array.size());
    if (!index) return Found();
    JsonValue previous = array[*index];
    // Null is stored as an element here and does not shorten the array, whereas for an object
    // member it means removal.
    array[*index] = value;
    return {previous, true};
  }
  if (isMap(current)) {
    Members& object = *current.object();
    size_t dot = step.rfind('.');
    if (dot == std::string_view::npos) {
      std::string name(step);
      JsonValue previous = mapIndex(object, name).first;
      setMapIndex(object, name, value);
      // Succeeds even if there was no such member; the previous value is then null.
      return {previous, true};
    }
    auto [member, found] = mapIndex(object, std::string(step.substr(0, dot)));
    if (!found) return Found();
    return _set(member, step.substr(dot), value);
  }
  return Found();
}

Found get(const JsonValue& root, std::string_view path) {
  JsonValue current = root;
  // Slashes are trimmed before each step, so "/a//b/" reads like "a/b", and an empty path gives
  // the root itself.
  for (path = trimSlashes(path); !path.empty(); path = trimSlashes(path)) {
    size_t slash = path.find('/');
    auto [next, found] = _get(current, path.substr(0, slash));
    if (!found) return Found();
    current = std::move(next);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return {current, true};
}

Found set(const JsonValue& root, std::string_view path, const JsonValue& value) {
  path = trimSlashes(path);
  // The root has no parent to store into, so it cannot be replaced.
  if (path.empty()) return Found();
  JsonValue current = root;
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/')) {
    std::string_view step = path.substr(0, slash);
    path.remove_prefix(slash + 1);
    // An empty step (from a doubled "/") designates the current object itself.
    auto [object, found] = GetMap(current, step);
    if (found) {
      current = JsonValue(object);
      continue;
    }
    // No object was found at this step, so a new one is put there, replacing a value of another
    // kind: setting "a/b" in {"a":5} drops the 5. Objects made on the way stay even if the last
    // store fails.
    JsonValue created(std::make_shared<Members>());
    if (!_set(current, step, created).second) return Found();
    // The copy shares its map with the value just stored, so the following steps write into the
    // tree and not beside it.
    current = created;
  }
  return _set(current, path, value);
}

Found put(const JsonValue& root, std::string_view path, const JsonValue& value) {
  auto [array, found] = GetSlice(root, path);
  // Anything but an array at the path is handled as in set: it is overwritten, and a null value
  // removes the member.
  if (!found) return set(root, path, value);
  // The extended array goes in as a new one, so a failed store leaves the old array as it was.
  auto extended = std::make_shared<Elements>(std::move(array));
  extended->push_back(value);
  // Appending 3 to [1,2] stores a new [1,2,3]; whoever still holds the old array goes on seeing
  // two elements. The first part of the result is null, because nothing was replaced from the
  // caller's point of view.
  return {JsonValue(), set(root, path, JsonValue(extended)).second};
}

// ---- typed getters ----

std::pair<std::string, bool> GetString(const JsonValue& root, std::string_view path) {
  auto [v, found] = get(root, path);
  if (!found || !isString(v)) return {std::string(), false};
  return {toString(v), true};
}

std::pair<bool, bool> GetBool(const JsonValue& root, std::string_view path) {
  auto [v, found] = get(root, path);
  if (!found || !isBool(v)) return {false, false};
  return {toBool(v), true};
}

std::pair<double, bool> GetNumber(const JsonValue& root, std::string_view path) {
  auto [v, found] = get(root, path);
  if (!found || !isNumber(v)) return {0, false};
  return {toNumber(v), true};
}

std::pair<Elements, bool> GetSlice(const JsonValue& root, std::string_view path) {
  auto [v, found] = get(root, path);
  if (!found || !isSlice(v)) return {Elements(), false};
  // Copies the elements, which lets put extend the list without touching the stored array.
  return {*toSlice(v), true};
}

std::pair<ObjectPtr, bool> GetMap(const JsonValue& root, std::string_view path) {
  auto [v, found] = get(root, path);
  if (!found || !isMap(v)) return {nullptr, false};
  // Hands out the stored map itself, not a copy; set depends on this to write into existing
  // objects.
  return {toMap(v), true};
}

// ---- the replaceable operations ----

std::function<common::Result<std::string>(const JsonValue&)> Dump = dump;
std::function<common::Result<std::string>(const JsonValue&)> DumpIndent = dumpIndent;
std::function<common::Status(const ObjectPtr&, std::string_view)> Load = load;
// Assigning another function here changes what JsonObj's Get and Has do, but not the typed
// getters, set or put, which call the plain functions directly. These variables are filled during
// static initialisation, so initialisers in other source files must not rely on them.
std::function<Found(const JsonValue&, std::string_view)> Get = get;
std::function<Found(const JsonValue&, std::string_view, const JsonValue&)> Set = set;
std::function<Found(const JsonValue&, std::string_view, const JsonValue&)> Put = put;

}  // namespace jsons
