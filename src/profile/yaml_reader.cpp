// Reading a YAML profile: libyaml's events are consumed as they stream, driven by the record
// declarations; only anchored nodes are kept (for their aliases and merge keys).
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "profile/document.h"
#include "profile/yaml_events.h"
#include "profile/yaml_scalar.h"

namespace profile {

using common::Error;
using common::Result;
namespace {

using yaml::Abort;
using yaml::Event;
using yaml::EventType;
using yaml::Source;

// Records inside records, merges and aliases all count; real profiles stay far below.
constexpr uint32_t kMaxFillDepth = 1000;
// Replayed events allowed for aliases and merge keys: generous for real reuse, but a
// billion-laughs text ends quickly.
constexpr uint64_t kReplayAllowance = 100000;
constexpr uint64_t kReplayPerInputByte = 2;

constexpr std::string_view kMergeTag = "tag:yaml.org,2002:merge";

std::string Line(uint32_t line) { return "line " + std::to_string(line) + ": "; }

// Long values are cut in error lines: the first 7 bytes and "...".
std::string Shorten(std::string_view text) {
  if (text.size() >= 11) return std::string(text.substr(0, 7)) + "...";
  return std::string(text);
}

// A member slot or a list entry under construction; held by index because filling may move
// the vector.
struct SlotRef {
  std::vector<Slot>* vec;
  size_t index;
  Slot& get() const { return (*vec)[index]; }
};

class Reader {
 public:
  Reader(std::string input, const RecordType& root, Marks* marks)
      : doc_(root, std::move(input)), marks_(marks), parser_(doc_.source, doc_, rec_, limits_) {
    rec_.keep_columns = marks != nullptr;
    const size_t size = doc_.source.size();
    limits_.max_replayed = kReplayAllowance + kReplayPerInputByte * size;
    // Generous guesses: pages that are reserved but never written cost no memory, and a
    // large profile is spared the copies of growing step by step.
    doc_.slots.reserve(size / 8);
    doc_.entries.reserve(size / 16);
    doc_.text.reserve(size / 4);
  }

  Result<Document> Read();

 private:
  void FillValue(Source& src, const Event& ev, Kind kind, const RecordType* record, SlotRef ref);
  void FillScalar(Source& src, const Event& ev, Kind kind, const RecordType* record, SlotRef ref);
  void FillList(Source& src, Kind kind, const RecordType* record, SlotRef ref);
  void FillRecord(Source& src, const RecordType& type, uint32_t base, uint32_t& taken);
  void CollectMerges(Source& src, Event& value);
  void AddMergeAlias(uint32_t target, uint32_t line, uint32_t column);
  ScalarType TypeOf(const Event& ev) const;
  void Failure(const Event& ev, std::string_view tag, Kind kind, const RecordType* record);

  struct Deeper {
    explicit Deeper(uint32_t& depth) : depth_(depth) {
      if (++depth_ > kMaxFillDepth) throw Abort{"yaml: exceeded max depth of " + std::to_string(kMaxFillDepth)};
    }
    ~Deeper() { --depth_; }
    uint32_t& depth_;
  };

  Document doc_;
  Marks* marks_;  // null unless the places are wanted
  yaml::Recording rec_;
  yaml::Limits limits_;
  yaml::ParserSource parser_;
  std::vector<Slot> pending_;     // entries of the lists being read, innermost last
  std::vector<Mark> pending_marks_;  // their places, when marks_ is set
  std::vector<uint32_t> merges_;  // merge sources of the mappings being read, innermost last
  std::string failures_;
  std::vector<Located> located_;  // the failures with their places, when marks_ is set
  uint32_t depth_ = 0;
};

Result<Document> Reader::Read() {
  try {
    Event ev;
    parser_.Next(ev);
    if (marks_) marks_->root = ev.type == EventType::kEnd ? Mark{1, 1} : Mark{ev.line, ev.column};
    if (ev.type != EventType::kEnd) {
      std::vector<Slot> root{Slot{0, 0}};
      FillValue(parser_, ev, Kind::kRecord, doc_.root, SlotRef{&root, 0});
      // The rest of the first document is read too, up to its end: a syntax error there
      // must win over conversion failures met before it. Later documents stay unread.
      for (parser_.Next(ev); ev.type != EventType::kEnd; parser_.Next(ev)) parser_.Skip(ev);
    }
  } catch (const Abort& abort) {
    return ReadFailure(marks_, abort.message, abort.mark);
  } catch (const std::length_error&) {
    return ReadFailure(marks_, "yaml: document too large", Mark{});
  } catch (const std::bad_alloc&) {
    return ReadFailure(marks_, "yaml: out of memory", Mark{});
  }
  if (!failures_.empty()) {
    if (marks_) marks_->read_failures = std::move(located_);
    return Error{"yaml: unmarshal errors:" + failures_};
  }
  return std::move(doc_);
}

void Reader::FillValue(Source& src, const Event& ev, Kind kind, const RecordType* record, SlotRef ref) {
  switch (ev.type) {
    case EventType::kAlias: {
      Deeper deeper(depth_);
      yaml::ReplaySource replay(rec_, doc_, ev.target, limits_);
      Event first;
      replay.Next(first);
      FillValue(replay, first, kind, record, ref);
      return;
    }
    case EventType::kScalar:
      FillScalar(src, ev, kind, record, ref);
      return;
    case EventType::kSeqStart:
      if (kind == Kind::kTextList || kind == Kind::kRecordList) {
        FillList(src, kind, record, ref);
      } else {
        Failure(ev, ev.tag.empty() ? "!!seq" : ShortTag(ev.tag), kind, record);
        src.Skip(ev);
      }
      return;
    case EventType::kMapStart:
      if (kind == Kind::kOptionalRecord) {
        const uint32_t base = doc_.NewRecord(*record);
        ref.get() = Slot{base, 0};
        uint32_t taken = 0;
        FillRecord(src, *record, base, taken);
      } else if (kind == Kind::kRecord) {
        const uint32_t base = ref.get().a;
        doc_.ResetRecord(*record, base);
        uint32_t taken = 0;
        FillRecord(src, *record, base, taken);
      } else {
        Failure(ev, ev.tag.empty() ? "!!map" : ShortTag(ev.tag), kind, record);
        src.Skip(ev);
      }
      return;
    default:
      return;
  }
}

void Reader::FillScalar(Source& src, const Event& ev, Kind kind, const RecordType* record, SlotRef ref) {
  // Most values are untagged texts for text members: only null matters for them.
  ScalarType type = ScalarType::kStr;
  if (kind != Kind::kText || !ev.tag.empty()) {
    type = TypeOf(ev);
  } else if (ev.plain && IsNullText(ev.text)) {
    type = ScalarType::kNull;
  }
  if (type == ScalarType::kNull) {
    if (kind == Kind::kRecord) {
      doc_.ResetRecord(*record, ref.get().a);
    } else {
      ref.get() = Document::Empty(kind);
    }
    return;
  }
  if (kind == Kind::kText) {
    // A text member keeps the scalar as written, whatever its type.
    const Slot text = src.Store(ev);
    ref.get() = text;
    return;
  }
  if (kind == Kind::kUint32) {
    if (type == ScalarType::kInt) {
      IntValue v;
      if (ParseYamlInt(ev.text, v) && !(v.negative && v.magnitude != 0) &&
          v.magnitude <= std::numeric_limits<uint32_t>::max()) {
        ref.get() = Slot{static_cast<uint32_t>(v.magnitude), 0};
        return;
      }
    } else if (type == ScalarType::kFloat) {
      double d = 0;
      IntValue v;
      if (!ParseYamlFloat(ev.text, d) && ParseYamlInt(ev.text, v)) {
        d = v.negative ? -static_cast<double>(v.magnitude) : static_cast<double>(v.magnitude);
      }
      // Cut toward zero; negative numbers, NaN and infinities do not fit.
      if (d >= 0 && std::trunc(d) <= std::numeric_limits<uint32_t>::max()) {
        ref.get() = Slot{static_cast<uint32_t>(std::trunc(d)), 0};
        return;
      }
    }
  }
  const std::string tag = !ev.tag.empty() ? ShortTag(ev.tag) : std::string(ImplicitTag(type));
  Failure(ev, tag, kind, record);
}

void Reader::FillList(Source& src, Kind kind, const RecordType* record, SlotRef ref) {
  const Kind entry = EntryKind(kind);
  const size_t mark = pending_.size();
  Event item;
  for (;;) {
    src.Next(item);
    if (item.type == EventType::kSeqEnd || item.type == EventType::kEnd) break;
    pending_.push_back(Document::Empty(entry));
    if (marks_) pending_marks_.push_back(Mark{item.line, item.column});
    FillValue(src, item, entry, record, SlotRef{&pending_, pending_.size() - 1});
  }
  const Slot list = doc_.AddEntries(pending_.data() + mark, pending_.size() - mark);
  if (marks_) marks_->TakeEntries(list.a, pending_marks_, mark);
  pending_.resize(mark);
  ref.get() = list;
}

// Explicit keys win over merged ones; among merge sources the earlier wins. `taken` holds the
// members already set by a mapping of higher precedence; merges are applied after the
// mapping's own keys, wherever the merge key stands.
void Reader::FillRecord(Source& src, const RecordType& type, uint32_t base, uint32_t& taken) {
  Deeper deeper(depth_);
  uint32_t own = 0;
  const size_t mark = merges_.size();
  Event key;
  Event value;
  for (;;) {
    src.Next(key);
    if (key.type == EventType::kMapEnd || key.type == EventType::kEnd) break;
    int index = -1;
    bool merge = false;
    if (key.type == EventType::kScalar) {
      merge = key.tag == kMergeTag || (key.tag.empty() && key.plain && key.text == "<<");
      if (!merge) index = type.FindYamlKey(key.text);
    } else if (key.type == EventType::kAlias) {
      const auto& target = rec_.entries[key.target];
      if (target.type == EventType::kScalar) index = type.FindYamlKey(doc_.Text(Slot{target.a, target.b}));
    } else {
      src.Skip(key);  // a collection as key matches no member
    }
    src.Next(value);
    if (merge) {
      CollectMerges(src, value);
      continue;
    }
    const uint32_t bit = index < 0 ? 0 : 1u << index;
    if (index < 0 || (taken & bit)) {
      src.Skip(value);
      continue;
    }
    const Member& m = type.members[static_cast<size_t>(index)];
    if (marks_) marks_->SetSlot(base + static_cast<size_t>(index), Mark{key.line, key.column});
    FillValue(src, value, m.kind, m.record, SlotRef{&doc_.slots, base + static_cast<size_t>(index)});
    own |= bit;
  }
  taken |= own;
  const size_t end = merges_.size();
  for (size_t i = mark; i < end; ++i) {
    yaml::ReplaySource replay(rec_, doc_, merges_[i], limits_);
    Event start;
    replay.Next(start);
    FillRecord(replay, type, base, taken);
  }
  merges_.resize(mark);
}

[[noreturn]] void MergeError(uint32_t line, uint32_t column) {
  throw Abort{"yaml: " + Line(line) + "map merge requires map or sequence of maps as the value", Mark{line, column}};
}

// A merge value is a mapping or a sequence of mappings, each possibly an alias.
void Reader::CollectMerges(Source& src, Event& value) {
  switch (value.type) {
    case EventType::kAlias:
      AddMergeAlias(value.target, value.line, value.column);
      return;
    case EventType::kMapStart:
      merges_.push_back(src.Pin(value));
      src.Skip(value);
      return;
    case EventType::kSeqStart: {
      Event item;
      for (;;) {
        src.Next(item);
        if (item.type == EventType::kSeqEnd || item.type == EventType::kEnd) return;
        if (item.type == EventType::kAlias && rec_.entries[item.target].type == EventType::kMapStart) {
          merges_.push_back(item.target);
        } else if (item.type == EventType::kMapStart) {
          merges_.push_back(src.Pin(item));
          src.Skip(item);
        } else {
          MergeError(item.line, item.column);
        }
      }
    }
    default:
      MergeError(value.line, value.column);
  }
}

void Reader::AddMergeAlias(uint32_t target, uint32_t line, uint32_t column) {
  const auto& node = rec_.entries[target];
  if (node.type == EventType::kMapStart) {
    merges_.push_back(target);
    return;
  }
  if (node.type != EventType::kSeqStart) MergeError(line, column);
  const uint32_t end = node.a;
  for (uint32_t i = target + 1; i < end; i = rec_.End(i)) {
    const auto& item = rec_.entries[i];
    if (item.type == EventType::kMapStart) {
      merges_.push_back(i);
    } else if (item.type == EventType::kAlias && rec_.entries[item.a].type == EventType::kMapStart) {
      merges_.push_back(item.a);
    } else {
      MergeError(item.line, i < rec_.columns.size() ? rec_.columns[i] : 0);
    }
  }
}

// An explicit standard tag is honoured; its text must then be of that type.
ScalarType Reader::TypeOf(const Event& ev) const {
  if (ev.tag.empty()) return ev.plain ? ResolvePlain(ev.text) : ScalarType::kStr;
  const ScalarType tagged = TypeOfTag(ev.tag);
  if (tagged == ScalarType::kStr || tagged == ScalarType::kOther) return tagged;
  const ScalarType implicit = ResolvePlain(ev.text);
  if (implicit != tagged && !(tagged == ScalarType::kFloat && implicit == ScalarType::kInt)) {
    throw Abort{"yaml: " + Line(ev.line) + "cannot decode " + std::string(ImplicitTag(implicit)) + " `" +
                Shorten(ev.text) + "` as a " + ShortTag(ev.tag),
                Mark{ev.line, ev.column}};
  }
  return tagged;
}

void Reader::Failure(const Event& ev, std::string_view tag, Kind kind, const RecordType* record) {
  const size_t start = failures_.size();
  failures_ += "\n  ";
  failures_ += Line(ev.line);
  failures_ += "cannot unmarshal ";
  failures_ += tag;
  if (ev.type == EventType::kScalar) {
    failures_ += " `";
    failures_ += Shorten(ev.text);
    failures_ += "`";
  }
  failures_ += " into ";
  failures_ += TypeName(kind, record);
  // Alone, each failure reads as the reader says a single one.
  if (marks_) located_.push_back(Located{Mark{ev.line, ev.column}, "yaml: " + failures_.substr(start + 3)});
}

}  // namespace

Result<Document> ReadYaml(std::string bytes, const RecordType& root, Marks* marks) {
  if (bytes.size() > kMaxInputBytes) return ReadFailure(marks, "yaml: the text is larger than 1 GiB", Mark{});
  Reader reader(std::move(bytes), root, marks);
  return reader.Read();
}

}  // namespace profile
