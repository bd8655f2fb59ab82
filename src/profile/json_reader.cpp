// Reading a JSON profile: nlohmann-json's SAX events fill the document as the declarations
// direct. The text must be valid JSON as a whole; a value of the wrong kind is remembered
// (the first one) and reading goes on.
#include <nlohmann/json.hpp>

#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "profile/document.h"
#include "profile/json_syntax.h"

namespace profile {

using common::Error;
using common::Status;
using common::Result;
using common::Fail;
namespace {

constexpr size_t kMaxDepth = 10000;

// Follows the parser's events through the text to find where each begins: every event is
// one token, and between two of them stand only blanks, ":" and ",". Used only when the
// places are wanted, so that reading for validate does not pay for it.
class TokenCursor {
 public:
  explicit TokenCursor(std::string_view input) : in_(input) {}

  // The place of the next token; the cursor moves past it.
  Mark Next() {
    while (pos_ < in_.size() && IsBetween(in_[pos_])) Step();
    const Mark at{line_, column_};
    if (pos_ >= in_.size()) return at;
    const char first = in_[pos_];
    Step();
    if (first == '"') {
      while (pos_ < in_.size() && in_[pos_] != '"') {
        if (in_[pos_] == '\\' && pos_ + 1 < in_.size()) Step();
        Step();
      }
      if (pos_ < in_.size()) Step();
    } else if (first != '{' && first != '}' && first != '[' && first != ']') {
      while (pos_ < in_.size() && !IsBetween(in_[pos_]) && !IsBracket(in_[pos_])) Step();
    }
    return at;
  }

  // The place of a byte at or after the cursor.
  Mark At(size_t offset) {
    while (pos_ < offset && pos_ < in_.size()) Step();
    return Mark{line_, column_};
  }

 private:
  static bool IsBetween(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ':' || c == ','; }
  static bool IsBracket(char c) { return c == '{' || c == '}' || c == '[' || c == ']'; }
  void Step() {
    const auto c = static_cast<unsigned char>(in_[pos_++]);
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if (pos_ >= in_.size() || (static_cast<unsigned char>(in_[pos_]) & 0xC0) != 0x80) {
      ++column_;  // the last byte of a character
    }
  }

  std::string_view in_;
  size_t pos_ = 0;
  uint32_t line_ = 1;
  uint32_t column_ = 1;
};

struct SlotRef {
  std::vector<Slot>* vec;
  size_t index;
  Slot& get() const { return (*vec)[index]; }
};

class Filler : public nlohmann::json_sax<nlohmann::json> {
 public:
  Filler(std::string_view input, Document& doc, Marks* marks) : input_(input), doc_(doc), marks_(marks), cursor_(input) {}

  bool null() override;
  bool boolean(bool value) override;
  bool number_integer(number_integer_t value) override;
  bool number_unsigned(number_unsigned_t value) override;
  bool number_float(number_float_t value, const string_t& text) override;
  bool string(string_t& value) override;
  bool binary(binary_t& value) override;
  bool start_object(std::size_t elements) override;
  bool key(string_t& value) override;
  bool end_object() override;
  bool start_array(std::size_t elements) override;
  bool end_array() override;
  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& ex) override;

  // The error that ends reading, if any: syntax first, then nesting, then the first type failure.
  Status Outcome() const;
  // Where that error stands.
  Mark OutcomeMark() const {
    if (!syntax_error_.empty()) return syntax_mark_;
    return too_deep_ ? place_ : type_failure_mark_;
  }

 private:
  enum class Role : uint8_t { kRecord, kList, kSkip };
  struct Frame {
    bool object;  // the JSON container: object or array
    Role role;
    const RecordType* type;  // record: its type; list: the owner record's type
    uint32_t base;           // record: first slot; list: the owner record's first slot
    int member;              // record: member of the next value (-1: skip it); list: the list member
    size_t mark;             // list: where its entries begin in pending_
  };
  // Where the next value goes.
  struct Target {
    bool skip = true;
    bool root = false;
    Kind kind = Kind::kText;
    const RecordType* record = nullptr;
    SlotRef ref{nullptr, 0};
    const RecordType* owner = nullptr;
    const Member* member = nullptr;
  };

  Target Next();
  Mark Place() { return marks_ ? cursor_.Next() : Mark{}; }
  void Done();  // a value is complete
  void TypeFailure(const Target& t, std::string_view found);
  bool Push(Frame frame);
  // The place of a byte anywhere in the text (the cursor may have passed it).
  Mark MarkOf(size_t offset) const {
    TokenCursor from_start(input_);
    return from_start.At(offset);
  }

  std::string_view input_;
  Document& doc_;
  Marks* marks_;  // null unless the places are wanted
  TokenCursor cursor_;
  Mark place_;  // of the token at hand
  std::vector<Frame> frames_;
  std::vector<Slot> pending_;  // entries of the lists being read, innermost last
  std::vector<Mark> pending_marks_;  // their places, when marks_ is set
  std::vector<Slot> root_{Slot{0, 0}};
  bool after_key_ = false;
  bool root_seen_ = false;
  std::string syntax_error_;
  Mark syntax_mark_;
  bool too_deep_ = false;
  std::string type_failure_;
  Mark type_failure_mark_;
};

Filler::Target Filler::Next() {
  Target t;
  after_key_ = false;
  place_ = Place();
  if (frames_.empty()) {
    if (root_seen_) return t;
    root_seen_ = true;
    if (marks_) marks_->root = place_;
    t.skip = false;
    t.root = true;
    t.kind = Kind::kRecord;
    t.record = doc_.root;
    t.ref = SlotRef{&root_, 0};
    return t;
  }
  const Frame& f = frames_.back();
  if (f.role == Role::kRecord) {
    if (f.member < 0) return t;
    const Member& m = f.type->members[static_cast<size_t>(f.member)];
    t.skip = false;
    t.kind = m.kind;
    t.record = m.record;
    t.ref = SlotRef{&doc_.slots, f.base + static_cast<size_t>(f.member)};
    t.owner = f.type;
    t.member = &m;
    return t;
  }
  if (f.role == Role::kList) {
    const Member& m = f.type->members[static_cast<size_t>(f.member)];
    t.skip = false;
    t.kind = EntryKind(m.kind);
    t.record = m.record;
    pending_.push_back(Document::Empty(t.kind));
    if (marks_) pending_marks_.push_back(place_);
    t.ref = SlotRef{&pending_, pending_.size() - 1};
    t.owner = f.type;
    t.member = &m;
  }
  return t;
}

void Filler::Done() {
  if (!frames_.empty() && frames_.back().role == Role::kRecord) frames_.back().member = -1;
}

void Filler::TypeFailure(const Target& t, std::string_view found) {
  if (!type_failure_.empty()) return;
  type_failure_mark_ = place_;
  type_failure_ = "json: cannot unmarshal " + std::string(found);
  if (t.root) {
    type_failure_ += " into profile value";
  } else {
    type_failure_ += " into profile field " + std::string(t.owner->name) + "." + std::string(t.member->json_key);
  }
  type_failure_ += " of type " + TypeName(t.kind, t.record);
}

bool Filler::Push(Frame frame) {
  if (frames_.size() >= kMaxDepth) {
    too_deep_ = true;
    return false;
  }
  frames_.push_back(frame);
  return true;
}

bool Filler::null() {
  const Target t = Next();
  // null empties a list or an optional record and leaves anything else as it is.
  if (!t.skip && (t.kind == Kind::kTextList || t.kind == Kind::kRecordList || t.kind == Kind::kOptionalRecord)) {
    t.ref.get() = Document::Empty(t.kind);
  }
  Done();
  return true;
}

bool Filler::boolean(bool value) {
  const Target t = Next();
  if (!t.skip) TypeFailure(t, "bool");
  (void)value;
  Done();
  return true;
}

bool Filler::number_integer(number_integer_t value) {
  const Target t = Next();
  if (!t.skip) {
    if (t.kind == Kind::kUint32 && value >= 0 && value <= std::numeric_limits<uint32_t>::max()) {
      t.ref.get() = Slot{static_cast<uint32_t>(value), 0};
    } else {
      TypeFailure(t, "number " + std::to_string(value));
    }
  }
  Done();
  return true;
}

bool Filler::number_unsigned(number_unsigned_t value) {
  const Target t = Next();
  if (!t.skip) {
    if (t.kind == Kind::kUint32 && value <= std::numeric_limits<uint32_t>::max()) {
      t.ref.get() = Slot{static_cast<uint32_t>(value), 0};
    } else {
      TypeFailure(t, "number " + std::to_string(value));
    }
  }
  Done();
  return true;
}

// A fraction or an exponent never fits an unsigned member, whatever its value.
bool Filler::number_float(number_float_t, const string_t& text) {
  const Target t = Next();
  if (!t.skip) TypeFailure(t, "number " + text);
  Done();
  return true;
}

bool Filler::string(string_t& value) {
  const Target t = Next();
  if (!t.skip) {
    if (t.kind == Kind::kText) {
      const Slot text = doc_.AddText(value);
      t.ref.get() = text;
    } else {
      TypeFailure(t, "string");
    }
  }
  Done();
  return true;
}

bool Filler::binary(binary_t&) {
  Next();
  Done();
  return true;
}

bool Filler::start_object(std::size_t) {
  const Target t = Next();
  Frame frame{true, Role::kSkip, nullptr, 0, -1, 0};
  if (!t.skip && t.kind == Kind::kOptionalRecord) {
    const uint32_t base = doc_.NewRecord(*t.record);
    t.ref.get() = Slot{base, 0};
    frame = Frame{true, Role::kRecord, t.record, base, -1, 0};
  } else if (!t.skip && t.kind == Kind::kRecord) {
    const uint32_t base = t.ref.get().a;
    doc_.ResetRecord(*t.record, base);
    frame = Frame{true, Role::kRecord, t.record, base, -1, 0};
  } else if (!t.skip) {
    TypeFailure(t, "object");
  }
  return Push(frame);
}

bool Filler::key(string_t& value) {
  const Mark at = Place();
  Frame& f = frames_.back();
  if (f.role == Role::kRecord) f.member = f.type->FindJsonKey(value);
  if (marks_ && f.role == Role::kRecord && f.member >= 0) marks_->SetSlot(f.base + static_cast<size_t>(f.member), at);
  after_key_ = true;
  return true;
}

bool Filler::end_object() {
  Place();
  frames_.pop_back();
  Done();
  return true;
}

bool Filler::start_array(std::size_t) {
  const Target t = Next();
  Frame frame{false, Role::kSkip, nullptr, 0, -1, 0};
  if (!t.skip && (t.kind == Kind::kTextList || t.kind == Kind::kRecordList)) {
    // The list's own slot is found again through its owner record when the array ends.
    const Frame& owner = frames_.back();
    frame = Frame{false, Role::kList, owner.type, owner.base, owner.member, pending_.size()};
  } else if (!t.skip) {
    TypeFailure(t, "array");
  }
  return Push(frame);
}

bool Filler::end_array() {
  Place();
  const Frame f = frames_.back();
  frames_.pop_back();
  if (f.role == Role::kList) {
    const Slot list = doc_.AddEntries(pending_.data() + f.mark, pending_.size() - f.mark);
    if (marks_) marks_->TakeEntries(list.a, pending_marks_, f.mark);
    pending_.resize(f.mark);
    doc_.slots[f.base + static_cast<size_t>(f.member)] = list;
  }
  Done();
  return true;
}

bool Filler::parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
  if (position == 0 || position > input_.size()) {
    syntax_error_ = JsonEndError();
    if (marks_) syntax_mark_ = cursor_.At(input_.size());
    return false;
  }
  // The lexer stops on the offending byte, inside a token it could not finish; the parser
  // stops after a whole token that may not stand there.
  const bool lexer = !EndsWholeJsonToken(input_, position);
  size_t offset = position - 1;
  if (lexer) {
    const JsonToken token = LastJsonToken(input_, offset);
    if (token.found && token.running) {
      const char first = input_[token.start];
      const std::string_view inside = first == '"'                              ? "string literal"
                                      : (first == '-' || (first >= '0' && first <= '9')) ? "numeric literal"
                                                                                         : "literal";
      syntax_error_ = JsonSyntaxError(input_, offset, JsonContext::kValue, inside);
      if (marks_) syntax_mark_ = MarkOf(offset);
      return false;
    }
  } else {
    offset = LastJsonToken(input_, position).start;
  }
  const char previous = PreviousSignificant(input_, offset);
  const bool in_object = !frames_.empty() && frames_.back().object;
  JsonContext context = JsonContext::kValue;
  if (previous == 0 || previous == ':' || previous == '[') {
    context = JsonContext::kValue;
  } else if (previous == ',') {
    context = in_object ? JsonContext::kKey : JsonContext::kValue;
  } else if (previous == '{') {
    context = JsonContext::kKey;
  } else if (after_key_) {
    context = JsonContext::kAfterKey;
  } else if (frames_.empty()) {
    context = JsonContext::kAfterTop;
  } else {
    context = in_object ? JsonContext::kAfterMember : JsonContext::kAfterElement;
  }
  syntax_error_ = JsonSyntaxError(input_, offset, context, "");
  if (marks_) syntax_mark_ = MarkOf(offset);
  return false;
}

Status Filler::Outcome() const {
  if (!syntax_error_.empty()) return Fail(syntax_error_);
  if (too_deep_) return Fail("json: exceeded max depth of " + std::to_string(kMaxDepth));
  if (!type_failure_.empty()) return Fail(type_failure_);
  return {};
}

}  // namespace

Result<Document> ReadJson(std::string_view bytes, const RecordType& root, Marks* marks) {
  if (bytes.size() > kMaxInputBytes) return ReadFailure(marks, "json: the text is larger than 1 GiB", Mark{});
  // The parser would skip a byte-order mark; a profile must not have one.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    return ReadFailure(marks, JsonSyntaxError(bytes, 0, JsonContext::kValue, ""), Mark{1, 1});
  }
  Document doc(root);
  doc.text.reserve(bytes.size());
  Filler filler(bytes, doc, marks);
  try {
    nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &filler);
  } catch (const std::length_error&) {
    return ReadFailure(marks, "json: document too large", Mark{});
  } catch (const std::bad_alloc&) {
    return ReadFailure(marks, "json: out of memory", Mark{});
  } catch (const std::exception& e) {
    return ReadFailure(marks, std::string("json: ") + e.what(), Mark{});
  }
  if (Status failed = filler.Outcome(); !failed.ok()) {
    return ReadFailure(marks, failed.error().text, filler.OutcomeMark());
  }
  return doc;
}

}  // namespace profile
