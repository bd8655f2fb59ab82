// JSON text in and out: the built-in dump, dumpIndent and load.
#include <charconv>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jsons/jsons.h"

namespace jsons {

namespace {

// Writes values as JSON text; fails on numbers JSON cannot express, on text that is not valid
// UTF-8, and on nesting beyond kMaxDepth (only a value that holds itself gets there).
class Writer {
 public:
  explicit Writer(int indent) : indent_(indent) {}

  bool write(const JsonValue& v, int depth) {
    if (depth > kMaxDepth) return false;
    switch (v.kind()) {
      case Kind::Null: out_ += "null"; return true;
      case Kind::Bool: out_ += v.boolean() ? "true" : "false"; return true;
      case Kind::Int: out_ += std::to_string(v.integer()); return true;
      case Kind::Float: return writeDouble(v.floating());
      case Kind::String: return writeString(v.text());
      case Kind::Array: return writeArray(*v.array(), depth);
      case Kind::Object: return writeObject(*v.object(), depth);
    }
    return false;
  }

  std::string& text() { return out_; }

 private:
  bool writeDouble(double d) {
    if (!std::isfinite(d)) return false;
    char buf[512];
    // An integral value prints as plain digits, as an integer does; others in shortest form.
    auto format = d == std::trunc(d) ? std::chars_format::fixed : std::chars_format::general;
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, format);
    if (ec != std::errc()) return false;
    out_.append(buf, end);
    return true;
  }

  // The escaping is the JSON library's; it refuses text that is not valid UTF-8.
  bool writeString(const std::string& s) {
    try {
      out_ += nlohmann::json(s).dump();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  bool writeArray(const Array& array, int depth) {
    if (array.empty()) {
      out_ += "[]";
      return true;
    }
    out_ += '[';
    for (size_t i = 0; i < array.size(); ++i) {
      if (i > 0) out_ += ',';
      newline(depth + 1);
      if (!write(array[i], depth + 1)) return false;
    }
    newline(depth);
    out_ += ']';
    return true;
  }

  bool writeObject(const Object& object, int depth) {
    if (object.empty()) {
      out_ += "{}";
      return true;
    }
    out_ += '{';
    bool first = true;
    for (const auto& [name, value] : object) {  // std::map: sorted by name, byte order
      if (!first) out_ += ',';
      first = false;
      newline(depth + 1);
      if (!writeString(name)) return false;
      out_ += indent_ > 0 ? ": " : ":";
      if (!write(value, depth + 1)) return false;
    }
    newline(depth);
    out_ += '}';
    return true;
  }

  void newline(int depth) {
    if (indent_ == 0) return;
    out_ += '\n';
    out_.append(static_cast<size_t>(depth * indent_), ' ');
  }

  int indent_;
  std::string out_;
};

kx::Result<std::string> writeText(const JsonValue& v, int indent) {
  Writer writer(indent);
  if (!writer.write(v, 0)) return kx::Error{"json: value cannot be written as JSON text"};
  return std::move(writer.text());
}

// Builds our own values from the reader's events. Every number arrives as a double.
class Builder : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return add(JsonValue()); }
  bool boolean(bool b) override { return add(JsonValue(b)); }
  bool number_integer(number_integer_t i) override { return add(JsonValue(static_cast<double>(i))); }
  bool number_unsigned(number_unsigned_t u) override { return add(JsonValue(static_cast<double>(u))); }
  bool number_float(number_float_t d, const string_t&) override { return add(JsonValue(d)); }
  bool string(string_t& s) override { return add(JsonValue(std::move(s))); }
  bool binary(binary_t&) override { return fail("json: binary values are not supported"); }

  bool start_object(std::size_t) override {
    auto object = std::make_shared<Object>();
    if (!add(JsonValue(object))) return false;
    return open(JsonValue(object));
  }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }

  bool start_array(std::size_t) override {
    auto array = std::make_shared<Array>();
    if (!add(JsonValue(array))) return false;
    return open(JsonValue(array));
  }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return fail(e.what());
  }

  JsonValue root;
  std::string error;

 private:
  bool add(JsonValue v) {
    if (stack_.empty()) {
      root = std::move(v);
    } else if (isSlice(stack_.back())) {
      stack_.back().array()->push_back(std::move(v));
    } else {
      // A repeated member name keeps the last value.
      (*stack_.back().object())[key_] = std::move(v);
    }
    return true;
  }
  bool open(JsonValue container) {
    if (static_cast<int>(stack_.size()) >= kMaxDepth) {
      return fail("json: nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    stack_.push_back(std::move(container));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
  bool fail(std::string message) {
    error = std::move(message);
    return false;
  }

  std::vector<JsonValue> stack_;
  std::string key_;
};

}  // namespace

kx::Result<std::string> dump(const JsonValue& v) { return writeText(v, 0); }

kx::Result<std::string> dumpIndent(const JsonValue& v) { return writeText(v, 2); }

kx::Status load(const ObjectPtr& target, std::string_view text) {
  Builder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text, &builder);
  } catch (const std::exception& e) {
    return kx::Fail(std::string("json: ") + e.what());
  }
  if (!ok) return kx::Fail(builder.error.empty() ? "json: invalid text" : builder.error);
  if (builder.root.isNull()) return std::nullopt;
  if (!isMap(builder.root)) return kx::Fail("json: the top level is not an object");
  if (!target) return std::nullopt;
  for (const auto& [name, value] : *builder.root.object()) (*target)[name] = value;
  return std::nullopt;
}

}  // namespace jsons
