/*
 * Turns a document into indented JSON by walking the record declarations and the document's slots
 * side by side, starting at the root. Record, Value and List call one another recursively and
 * append to one shared buffer; Value passes it to the sink once it reaches the chunk size, and Run
 * sends the remainder. Texts go through AppendJsonString, which copies unescaped runs whole and
 * stops just at bytes that need an escape or a UTF-8 check.
 */
#include "profile/json_writer.h"

#include <array>
#include <charconv>

#include "profile/document.h"
#include "profile/utf8.h"

namespace profile {
namespace {

// Bytes that are escaped, or start a multi-byte sequence that must be checked.
constexpr auto kAttention = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[static_cast<size_t>(c)] = c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c >= 0x80;
  }
  return table;
}();

// A threshold in bytes, not a limit: it is tested after a value has been appended, so one long
// text can make a piece larger than 65536 bytes.
constexpr size_t kChunk = 1 << 16;

class Writer {
 public:
  // Both arguments are kept as references and must outlive the writer.
  Writer(const Document& doc, const std::function<void(std::string_view)>& sink) : doc_(doc), sink_(sink) {
    out_.reserve(kChunk * 2);
  }

  void Run() {
    Record(*doc_.root, 0, 0);
    sink_(out_);
  }

 private:
  // Member i of the record has its value in slot base + i, so the declaration order and the slot
  // order must agree.
  void Record(const RecordType& type, uint32_t base, size_t depth) {
    bool first = true;
    for (size_t i = 0; i < type.members.size(); ++i) {
      const Member& m = type.members[i];
      const Slot value = doc_.slots[base + i];
      if (doc_.IsEmpty(m.kind, value)) continue;
      // The brace waits for the first member that is written, so a record whose members are all
      // empty comes out as {} on one line.
      out_ += first ? "{" : ",";
      first = false;
      NewLine(depth + 1);
      // Declared keys are plain identifiers: nothing in them needs escaping.
      out_ += '"';
      out_ += m.json_key;
      out_ += "\": ";
      Value(m.kind, m.record, value, depth + 1);
    }
    if (first) {
      out_ += "{}";
      return;
    }
    NewLine(depth);
    out_ += '}';
  }

  void Value(Kind kind, const RecordType* record, Slot value, size_t depth) {
    switch (kind) {
      case Kind::kText:
        AppendJsonString(out_, doc_.Text(value));
        break;
      case Kind::kUint32: {
        // The largest value, 4294967295, has ten digits, so the conversion cannot run out of room.
        char buf[16];
        const auto end = std::to_chars(buf, buf + sizeof buf, value.a).ptr;
        out_.append(buf, end);
        break;
      }
      case Kind::kTextList:
      case Kind::kRecordList:
        List(EntryKind(kind), record, value, depth);
        break;
      case Kind::kOptionalRecord:
        // A null entry of a record list arrives here, since List passes its entries on as optional
        // records.
        if (value.a == kAbsent) {
          out_ += "null";
        } else {
          Record(*record, value.a, depth);
        }
        break;
      case Kind::kRecord:
        Record(*record, value.a, depth);
        break;
    }
    if (out_.size() >= kChunk) {
      // The view given to the sink holds only during the call: the buffer is cleared and refilled
      // afterwards.
      sink_(out_);
      out_.clear();
    }
  }

  void List(Kind entry, const RecordType* record, Slot list, size_t depth) {
    if (list.a == kAbsent || list.b == 0) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    for (uint32_t i = 0; i < list.b; ++i) {
      if (i > 0) out_ += ',';
      NewLine(depth + 1);
      Value(entry, record, doc_.entries[list.a + i], depth + 1);
    }
    NewLine(depth);
    out_ += ']';
  }

  void NewLine(size_t depth) {
    out_ += '\n';
    out_.append(depth * 4, ' ');
  }

  const Document& doc_;
  const std::function<void(std::string_view)>& sink_;
  std::string out_;
};

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!kAttention[c]) {
      ++i;
      continue;
    }
    size_t len = 1;
    long cp = c;
    if (c >= 0x80) {
      cp = DecodeUtf8(text, i, len);
      if (cp >= 0 && cp != 0x2028 && cp != 0x2029) {
        // Valid multi-byte text stays in the pending run and is copied with it later.
        i += len;
        continue;
      }
    }
    out.append(text.substr(run, i - run));
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0x2028:
        out += "\\u2028";
        break;
      case 0x2029:
        out += "\\u2029";
        break;
      case -1:
        out += "\\ufffd";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
        break;
    }
    i += len;
    run = i;
  }
  out.append(text.substr(run));
  out += '"';
}

void WriteJson(const Document& document, const std::function<void(std::string_view)>& sink) {
  Writer(document, sink).Run();
}

std::string WriteJson(const Document& document) {
  std::string text;
  WriteJson(document, [&text](std::string_view piece) { text.append(piece); });
  return text;
}

}  // namespace profile
