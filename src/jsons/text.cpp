// JSON text in and out: the built-in dump, dumpIndent and load.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <exception>
#include <new>
#include <optional>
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

  // The escaping is the JSON library's; it refuses text that is not valid UTF-8. Memory that
  // runs out is not such a refusal: it goes on to writeText's caller.
  bool writeString(const std::string& s) {
    try {
      out_ += nlohmann::json(s).dump();
      return true;
    } catch (const nlohmann::json::exception&) {
      return false;
    }
  }

  bool writeArray(const Elements& array, int depth) {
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

  bool writeObject(const Members& object, int depth) {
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

// The length of the valid, shortest-form UTF-8 sequence at text[i], or 0 when none starts
// there (surrogates and values past U+10FFFF included).
size_t utf8Length(std::string_view text, size_t i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  size_t n;
  uint32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, cp = b0 & 0x0Fu;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, cp = b0 & 0x07u;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// The value of four hex digits at text[i], or -1.
long hex4(std::string_view text, size_t i) {
  if (i + 4 > text.size()) return -1;
  long value = 0;
  for (size_t k = i; k < i + 4; ++k) {
    const char c = text[k];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

constexpr char kOutOfMemory[] = "json: out of memory";

common::Result<std::string> writeText(const JsonValue& v, int indent) {
  try {
    Writer writer(indent);
    if (!writer.write(v, 0)) return common::Error{"json: value cannot be written as JSON text"};
    return std::move(writer.text());
  } catch (const std::bad_alloc&) {
    return common::Error{kOutOfMemory};
  }
}

constexpr char kTooLarge[] = "json: too large: ";

// Estimated heap bytes of the values built, for a 64-bit build with malloc's own 16 bytes and
// its rounding: an array element takes its slot twice over (a vector's spare capacity), an
// object member one map node, a container its shared block, a long text its own buffer.
constexpr size_t kArraySlot = 2 * sizeof(JsonValue);
constexpr size_t kMemberNode = 32 + sizeof(std::string) + sizeof(JsonValue) + 16;
constexpr size_t kObjectBlock = 80;
constexpr size_t kArrayBlock = 48;

size_t textBytes(const std::string& s) {
  // Texts of up to 15 bytes live inside the string object itself.
  return s.size() <= 15 ? 0 : ((s.size() + 1 + 15) & ~size_t{15}) + 16;
}

// Builds our own values from the reader's events. Every number arrives as a double.
class Builder : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit Builder(size_t budget) : budget_(budget) {}

  bool null() override { return add(JsonValue()); }
  bool boolean(bool b) override { return add(JsonValue(b)); }
  bool number_integer(number_integer_t i) override { return add(JsonValue(static_cast<double>(i))); }
  bool number_unsigned(number_unsigned_t u) override { return add(JsonValue(static_cast<double>(u))); }
  bool number_float(number_float_t d, const string_t&) override { return add(JsonValue(d)); }
  bool string(string_t& s) override {
    if (!charge(textBytes(s))) return false;
    return add(JsonValue(std::move(s)));
  }
  bool binary(binary_t&) override { return fail("json: binary values are not supported"); }

  bool start_object(std::size_t) override {
    if (!charge(kObjectBlock)) return false;
    auto object = std::make_shared<Members>();
    if (!add(JsonValue(object))) return false;
    return open(JsonValue(object));
  }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }

  bool start_array(std::size_t) override {
    if (!charge(kArrayBlock)) return false;
    auto array = std::make_shared<Elements>();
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
      if (!charge(kArraySlot)) return false;
      stack_.back().array()->push_back(std::move(v));
    } else {
      if (!charge(kMemberNode + textBytes(key_))) return false;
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
  // Refuses before the memory is taken, not after.
  bool charge(size_t bytes) {
    spent_ += bytes;
    if (spent_ <= budget_) return true;
    return fail(kTooLarge + std::string("the values would take more than ") +
                std::to_string(budget_ >> 20) + " MiB of memory");
  }

  std::vector<JsonValue> stack_;
  std::string key_;
  size_t budget_;
  size_t spent_ = 0;
};

}  // namespace

common::Result<std::string> dump(const JsonValue& v) { return writeText(v, 0); }

common::Result<std::string> dumpIndent(const JsonValue& v) { return writeText(v, 2); }

size_t LoadBudget(size_t size) {
  constexpr size_t kFloor = size_t{16} << 20;
  constexpr size_t kCeiling = size_t{512} << 20;
  constexpr size_t kTimes = 10;
  if (size >= (kCeiling - kFloor) / kTimes) return kCeiling;
  return kTimes * size + kFloor;
}

bool IsTooLarge(const common::Error& error) { return error.text.starts_with(kTooLarge); }

bool IsOutOfMemory(const common::Error& error) { return error.text == kOutOfMemory; }

std::optional<std::string> Repaired(std::string_view text) {
  std::string out;
  bool changed = false;
  size_t copied = 0;  // text before this position is already in `out` (once changed)
  auto replace = [&](size_t at, size_t length, std::string_view with) {
    if (!changed) {
      out.reserve(text.size() + text.size() / 8);
      changed = true;
    }
    out.append(text.substr(copied, at - copied));
    out.append(with);
    copied = at + length;
  };
  bool inString = false;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t length = utf8Length(text, i);
      if (length == 0) {
        replace(i, 1, "\xEF\xBF\xBD");
        length = 1;
      }
      i += length;
    } else if (!inString) {
      inString = c == '"';
      ++i;
    } else if (c == '"') {
      inString = false;
      ++i;
    } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'u') {
      const long unit = hex4(text, i + 2);
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 11 < text.size() && text[i + 6] == '\\' &&
          text[i + 7] == 'u' && hex4(text, i + 8) >= 0xDC00 && hex4(text, i + 8) <= 0xDFFF) {
        i += 12;  // a surrogate pair
      } else if (unit >= 0xD800 && unit <= 0xDFFF) {
        replace(i, 6, "\\ufffd");
        i += 6;
      } else {
        i += 2;
      }
    } else {
      i += c == '\\' ? 2 : 1;
    }
  }
  if (!changed) return std::nullopt;
  out.append(text.substr(std::min(copied, text.size())));
  return out;
}

common::Status load(const ObjectPtr& target, std::string_view text) {
  // An answer that memory cannot hold is not an answer without an object: callers must be able
  // to tell the two apart.
  try {
    std::optional<std::string> repaired = Repaired(text);
    if (repaired) text = *repaired;
    Builder builder(LoadBudget(text.size()));
    const bool ok = nlohmann::json::sax_parse(text, &builder);
    if (!ok) return common::Fail(builder.error.empty() ? "json: invalid text" : builder.error);
    if (builder.root.isNull()) return {};
    if (!isMap(builder.root)) return common::Fail("json: the top level is not an object");
    if (!target) return {};
    for (const auto& [name, value] : *builder.root.object()) (*target)[name] = value;
    return {};
  } catch (const std::bad_alloc&) {
    return common::Fail(kOutOfMemory);
  } catch (const std::exception& e) {
    return common::Fail(std::string("json: ") + e.what());
  }
}

}  // namespace jsons
