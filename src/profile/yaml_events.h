// The YAML event stream as the reader consumes it: events from libyaml, and replays of
// anchored nodes for their aliases. Anchored nodes are recorded as they stream past; nothing
// else is kept, and an alias shares the recording instead of copying it.
#pragma once

#include <yaml.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "profile/document.h"

namespace profile::yaml {

// Thrown inside the YAML reader to give up; ReadYaml turns it into the error it returns.
struct Abort {
  explicit Abort(std::string text, Mark at = {}) : message(std::move(text)), mark(at) {}
  std::string message;
  Mark mark;  // where, when known
};

inline constexpr uint32_t kNone = 0xFFFFFFFFu;

enum class EventType : uint8_t { kScalar, kSeqStart, kSeqEnd, kMapStart, kMapEnd, kAlias, kEnd };

// One event. Its text points into libyaml's buffer or into the document: use it before the
// next call that may store text.
struct Event {
  EventType type = EventType::kEnd;
  bool plain = false;       // a plain (unquoted, non-block) scalar
  uint8_t closing = 0;      // scalar: 0 plain, 1 quoted (one closing quote), 2 block
  uint32_t line = 0;        // 1-based
  uint32_t column = 0;      // 1-based, in characters
  uint64_t end = 0;         // scalar: character index just past it in the text
  std::string_view text;    // scalar value
  uint32_t stored = kNone;  // offset of the scalar value in the document, once stored there
  std::string_view tag;     // explicit tag in full form, "" when none
  uint32_t index = kNone;   // place among the recorded events, when recorded
  uint32_t target = kNone;  // alias: the recorded index of the anchored node
};

// What an alias may refer to: every anchored node, recorded once.
class Recording {
 public:
  Recording();

  // Scalar: a = text offset, b = length. Start: a = index of the matching end, kNone while
  // the node is still open. Alias: a = target.
  struct Entry {
    EventType type;
    bool plain;
    uint16_t tag;
    uint32_t line;
    uint32_t a;
    uint32_t b;
  };

  std::vector<Entry> entries;
  std::unordered_map<std::string, uint32_t> anchors;  // the latest node of each anchor name
  // The columns of the entries, kept apart and only when the reader keeps marks, so that
  // reading for validate records no more than before.
  bool keep_columns = false;
  std::vector<uint32_t> columns;

  uint32_t Add(const Event& event, uint32_t a, uint32_t b);
  Event Get(uint32_t index, const Document& doc) const;
  // The index just past the node that starts at `index`.
  uint32_t End(uint32_t index) const;
  bool IsOpen(uint32_t index) const { return entries[index].a == kNone; }

 private:
  std::vector<std::string> tags_;  // interned; [0] is ""
  std::unordered_map<std::string, uint16_t> tag_ids_;
};

// Where events come from. Every call may throw Abort.
class Source {
 public:
  virtual ~Source() = default;
  virtual void Next(Event& event) = 0;
  // Consumes the rest of the node that `start` began (nothing for a scalar or an alias).
  virtual void Skip(const Event& start) = 0;
  // The recorded index of the collection that `start` began, recording it from here on if
  // it is not recorded yet. Call right after Next gave `start`.
  virtual uint32_t Pin(Event& start) = 0;
  // The scalar's value as a text slot of the document. Call right after Next gave it.
  virtual Slot Store(const Event& scalar) = 0;
};

// Reading limits that keep hostile input from exhausting the stack or memory.
struct Limits {
  uint32_t max_nesting = 10000;  // collections inside collections in the text
  uint64_t max_replayed = 0;     // events replayed for aliases and merges, all told
  uint64_t replayed = 0;
};

// How libyaml's parser is set up; a test puts a failing one in its place.
using ParserStart = int (*)(yaml_parser_t*);

// The events of the first document in a text, through libyaml. Where libyaml runs out of
// memory, Next throws std::bad_alloc, as the reader's own allocations do.
class ParserSource : public Source {
 public:
  ParserSource(std::string_view input, Document& doc, Recording& recording, Limits& limits,
               ParserStart initialize = yaml_parser_initialize);
  ~ParserSource() override;
  ParserSource(const ParserSource&) = delete;
  ParserSource& operator=(const ParserSource&) = delete;

  void Next(Event& event) override;
  void Skip(const Event& start) override;
  uint32_t Pin(Event& start) override;
  Slot Store(const Event& scalar) override;

 private:
  void Fill(Event& event);
  void Record(Event& event, const yaml_char_t* anchor);
  std::string SyntaxError(Mark& at) const;
  size_t ByteOffset(uint64_t character);

  std::string_view input_;
  Document& doc_;
  Recording& rec_;
  Limits& limits_;
  yaml_parser_t parser_;
  yaml_event_t event_;
  bool have_event_ = false;
  uint32_t depth_ = 0;
  std::vector<uint32_t> open_;  // recorded starts whose end has not come yet
  // Where libyaml's character count meets the byte offset in a UTF-8 text. Up to the first
  // byte that is not ASCII they differ by the byte-order mark only; beyond it marks only move
  // forward, so the mapping is found by walking on from the last one.
  bool utf8_ = true;
  size_t bom_ = 0;
  size_t ascii_end_ = 0;
  uint64_t cursor_char_ = 0;
  size_t cursor_byte_ = 0;
};

// The events of one recorded node.
class ReplaySource : public Source {
 public:
  ReplaySource(const Recording& recording, const Document& doc, uint32_t first, Limits& limits);

  void Next(Event& event) override;
  void Skip(const Event& start) override;
  uint32_t Pin(Event& start) override { return start.index; }
  Slot Store(const Event& scalar) override { return Slot{scalar.stored, static_cast<uint32_t>(scalar.text.size())}; }

 private:
  const Recording& rec_;
  const Document& doc_;
  uint32_t next_;
  uint32_t end_;
  Limits& limits_;
};

}  // namespace profile::yaml
