// Test helpers for the gob codec: the one-line rendering of a value that the Go generator
// (tests/unit/host/gobvectors/render.go) also writes, hex, and the Go-made stream file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/gob.h"

namespace gobtest {

// The loop variable is unsigned so that a byte such as ff gives the digit indexes 15 and 15; a
// negative char would index outside the table.
inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Reads two digits at a time, so an odd digit at the end is dropped. A pair that does not start as
// a hex number makes std::stoi throw.
inline std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Gob's unsigned and signed integers, for streams written by hand.
inline std::string U(uint64_t n) {
  // Below 128 the number is its own single byte.
  if (n < 128) return std::string(1, static_cast<char>(n));
  std::string be;
  while (n) {
    be.insert(be.begin(), static_cast<char>(n & 0xff));
    n >>= 8;
  }
  // Larger numbers go out with the highest byte first and no leading zeros, after a byte that
  // holds 256 minus their count. 256 becomes 01 00 with fe in front: fe0100.
  return static_cast<char>(256 - be.size()) + be;
}

// Moves the number up one bit and puts the sign in the lowest, with the other bits inverted for
// negatives: 3 becomes 6, and -129 becomes 128 * 2 + 1 = 257, written fe0101. The shift is done
// unsigned, so large values do not overflow a signed type.
inline std::string I(int64_t n) {
  return U(n < 0 ? (~static_cast<uint64_t>(n) << 1) | 1 : static_cast<uint64_t>(n) << 1);
}

// A message: its length, then the parts.
inline std::string Msg(const std::string& body) { return U(body.size()) + body; }

// Shows the bit pattern instead of a decimal number, so nothing is rounded and -0.0 differs from
// 0.0. -0.5 gives bfe0000000000000.
inline std::string Bits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(bits));
  return buf;
}

// The quote and the backslash are escaped by number too, so an inner quote cannot be taken for the
// closing one. Tabs and line breaks become \x09 and \x0a, which keeps a rendering inside one field
// of the tab-separated vector file.
inline std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c >= 0x20 && c <= 0x7e && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out + "\"";
}

// Calls itself for nested values. The texts are compared with those in the vector file, so a
// change of format here needs the same change in the Go generator.
inline std::string Render(const host::gob::Value& v) {
  using host::gob::Kind;
  switch (v.kind) {
    case Kind::Nil: return "nil";
    case Kind::Bool: return v.boolean ? "true" : "false";
    case Kind::Int: return "i:" + std::to_string(v.integer);
    case Kind::Uint: return "u:" + std::to_string(v.unsigned_integer);
    case Kind::Float: return "f:" + Bits(v.real);
    case Kind::Complex: return "c:" + Bits(v.real) + "," + Bits(v.imag);
    case Kind::String: return Quote(v.bytes);
    case Kind::Bytes: return "b:" + Hex(v.bytes);
    case Kind::Encoded: {
      const char* kind = v.marshaler == host::gob::Marshaler::Gob      ? "gob:"
                         : v.marshaler == host::gob::Marshaler::Binary ? "bin:"
                                                                        : "text:";
      return kind + Hex(v.bytes);
    }
    case Kind::Struct: {
      std::string out = "{";
      // Names and items run in parallel. Only the fields present in the value are shown, so a zero
      // field that was not sent is missing from the text.
      for (size_t i = 0; i < v.items.size(); ++i) {
        out += (i ? " " : "") + v.field_names[i].str() + ":" + Render(v.items[i]);
      }
      return out + "}";
    }
    case Kind::Slice:
    case Kind::Array: {
      std::string out = "[";
      for (size_t i = 0; i < v.items.size(); ++i) out += (i ? " " : "") + Render(v.items[i]);
      return out + "]";
    }
    case Kind::Map: {
      std::vector<std::pair<std::string, std::string>> entries;
      for (size_t i = 0; i < v.MapSize(); ++i) entries.emplace_back(Render(v.MapKey(i)), Render(v.MapValue(i)));
      // Map entries have no fixed order on the wire, so they are sorted to make the text
      // repeatable. The order is that of the rendered texts: i:10 comes before i:9.
      std::sort(entries.begin(), entries.end());
      std::string out = "map[";
      for (size_t i = 0; i < entries.size(); ++i) out += (i ? " " : "") + entries[i].first + ":" + entries[i].second;
      return out + "]";
    }
    case Kind::Interface:
      return "<" + v.name.str() + ">" + (v.items.empty() ? std::string("?") : Render(v.items[0]));
  }
  return "?";
}

// One stream made by Go: its bytes and the rendering of each value on it.
struct Vector {
  std::string name;
  std::string bytes;
  std::vector<std::string> renders;
};

// Each line holds a name, the stream in hex and then one rendering per value, separated by tabs.
// If the file cannot be opened the result is empty, so callers that need vectors check for that.
inline std::vector<Vector> ReadVectors() {
  std::ifstream in(std::string(KX_TEST_DATA_DIR) + "/gob_vectors.txt");
  std::vector<Vector> out;
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    Vector v;
    std::string hex, render;
    std::getline(fields, v.name, '\t');
    std::getline(fields, hex, '\t');
    v.bytes = Unhex(hex);
    while (std::getline(fields, render, '\t')) v.renders.push_back(render);
    out.push_back(std::move(v));
  }
  return out;
}

// The result points into the list passed in, which must outlive it. An unknown name gives a static
// empty vector, so a caller can test its bytes.
inline const Vector& FindVector(const std::vector<Vector>& all, const std::string& name) {
  for (const auto& v : all) {
    if (v.name == name) return v;
  }
  static const Vector none{};
  return none;
}

// Decodes every value of a stream held in memory.
inline common::Result<std::vector<host::gob::Value>> DecodeAll(const std::string& bytes,
                                                            host::gob::Limits limits = {}) {
  host::gob::StringSource source(bytes);
  host::gob::Decoder decoder(source, limits);
  std::vector<host::gob::Value> values;
  for (;;) {
    auto v = decoder.Decode();
    if (!v) {
      // Decode gives no value both at the end of the stream and on an error, and AtEnd tells the
      // two apart. On an error the values decoded so far are dropped.
      if (decoder.AtEnd()) return values;
      return v.error();
    }
    values.push_back(std::move(*v));
  }
}

}  // namespace gobtest
