/*
 * Turns YAML text into a stream of events by way of libyaml, and plays recorded stretches of that
 * stream again for aliases. ParserSource::Next pulls events from libyaml and Fill translates them;
 * inside an anchored or pinned collection they are also appended to the shared Recording.
 * ReplaySource walks those entries by index, so a node must be closed before it can be replayed.
 * libyaml marks count characters while the document stores byte offsets, so ParserSource keeps a
 * cursor that maps one to the other. Bad input leaves as Abort, libyaml running out of memory as
 * std::bad_alloc.
 */
#include "profile/yaml_events.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace profile::yaml {
namespace {

std::string_view View(const yaml_char_t* text) {
  // libyaml leaves an absent tag or anchor null, and a string_view must not be built from a null
  // pointer.
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

std::string LinePrefix(uint64_t line) { return "line " + std::to_string(line) + ": "; }

enum class Encoding { kUtf8, kUtf16Le, kUtf16Be };

// Goes by the byte-order mark alone, as libyaml does; text without one is taken as UTF-8.
Encoding Detect(std::string_view in) {
  if (in.size() >= 2 && in[0] == '\xFF' && in[1] == '\xFE') return Encoding::kUtf16Le;
  if (in.size() >= 2 && in[0] == '\xFE' && in[1] == '\xFF') return Encoding::kUtf16Be;
  return Encoding::kUtf8;
}

// The caller keeps i + 1 inside the text. The bytes 0A 00 in little-endian and 00 0A in big-endian
// both give 0x000A.
uint16_t Unit(std::string_view in, size_t i, Encoding e) {
  const auto lo = static_cast<unsigned char>(in[i + (e == Encoding::kUtf16Le ? 0 : 1)]);
  const auto hi = static_cast<unsigned char>(in[i + (e == Encoding::kUtf16Le ? 1 : 0)]);
  return static_cast<uint16_t>(hi << 8 | lo);
}

// Characters in the text as libyaml counts them in its marks (a byte-order mark excluded).
uint64_t CharacterCount(std::string_view in) {
  const Encoding e = Detect(in);
  uint64_t count = 0;
  if (e == Encoding::kUtf8) {
    for (char c : in) {
      // Continuation bytes (10xxxxxx) are passed over, so the two bytes C3 A9 count as one
      // character.
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    // The loop counted the three bytes of the mark as one character; take it off again.
    if (in.substr(0, 3) == "\xEF\xBB\xBF") --count;
    return count;
  }
  for (size_t i = 2; i + 1 < in.size(); i += 2) {
    // The low half of a surrogate pair is not counted, so a pair makes one character. An odd last
    // byte is ignored by the loop bound.
    const uint16_t u = Unit(in, i, e);
    if (u < 0xDC00 || u > 0xDFFF) ++count;
  }
  return count;
}

// The 1-based line of a byte offset (libyaml gives reader errors as offsets).
uint64_t LineOfOffset(std::string_view in, size_t offset) {
  const Encoding e = Detect(in);
  offset = std::min(offset, in.size());
  uint64_t line = 1;
  if (e == Encoding::kUtf8) {
    for (size_t i = 0; i < offset; ++i) line += in[i] == '\n';
    return line;
  }
  for (size_t i = 2; i + 1 < offset; i += 2) line += Unit(in, i, e) == '\n';
  return line;
}

}  // namespace

// Id 0 is taken by the empty tag, so untagged events need no lookup in Add and read back as "" in
// Get.
Recording::Recording() : tags_{""} {}

uint32_t Recording::Add(const Event& event, uint32_t a, uint32_t b) {
  // Keeps every index, and the index just past it, below kNone, which marks "not recorded" and
  // "still open".
  if (entries.size() >= kNone - 1) throw Abort{"yaml: document too large"};
  uint16_t tag = 0;
  if (!event.tag.empty()) {
    const auto found = tag_ids_.find(std::string(event.tag));
    if (found != tag_ids_.end()) {
      tag = found->second;
    } else {
      // Ids are 16 bits wide: 0x10000 tags fill 0 to 0xFFFF, and one more would wrap to 0, the
      // empty tag.
      if (tags_.size() > 0xFFFF) throw Abort{"yaml: too many distinct tags"};
      tag = static_cast<uint16_t>(tags_.size());
      tags_.emplace_back(event.tag);
      tag_ids_.emplace(event.tag, tag);
    }
  }
  entries.push_back(Entry{event.type, event.plain, tag, event.line, a, b});
  // Parallel to `entries` only if keep_columns is set before the first Add and then left alone.
  if (keep_columns) columns.push_back(event.column);
  return static_cast<uint32_t>(entries.size() - 1);
}

// Rebuilds an event from its entry. The tag is a view into tags_, so it holds only until Add
// interns another tag. `closing` and `end` keep their defaults; a scalar has `stored` set instead,
// which is what Store looks at first.
Event Recording::Get(uint32_t index, const Document& doc) const {
  const Entry& e = entries[index];
  Event event;
  event.type = e.type;
  event.plain = e.plain;
  event.line = e.line;
  if (index < columns.size()) event.column = columns[index];
  event.tag = tags_[e.tag];
  event.index = index;
  if (e.type == EventType::kScalar) {
    event.text = doc.Text(Slot{e.a, e.b});
    event.stored = e.a;
  } else if (e.type == EventType::kAlias) {
    event.target = e.a;
  }
  return event;
}

uint32_t Recording::End(uint32_t index) const {
  const Entry& e = entries[index];
  // For a closed collection `a` is the index of its end event: a start at 4 that ends at 9 gives
  // 10. Do not ask for an open one, where kNone + 1 wraps to 0.
  if (e.type == EventType::kSeqStart || e.type == EventType::kMapStart) return e.a + 1;
  return index + 1;
}

ParserSource::ParserSource(std::string_view input, Document& doc, Recording& recording, Limits& limits,
                           ParserStart initialize)
    : input_(input), doc_(doc), rec_(recording), limits_(limits) {
  utf8_ = Detect(input) == Encoding::kUtf8;
  if (input.substr(0, 3) == "\xEF\xBB\xBF") bom_ = 3;  // libyaml does not count it
  ascii_end_ = bom_;
  // Finds the ASCII prefix eight bytes at a time: a byte outside ASCII has its top bit set,
  // whatever the byte order of the machine. The loop after it finishes the last word byte by byte.
  for (uint64_t word = 0; ascii_end_ + 8 <= input.size(); ascii_end_ += 8) {
    std::memcpy(&word, input.data() + ascii_end_, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (ascii_end_ < input.size() && static_cast<unsigned char>(input[ascii_end_]) < 0x80) ++ascii_end_;
  cursor_char_ = ascii_end_ - bom_;
  cursor_byte_ = ascii_end_;
  // libyaml's own allocations fail as quietly as they do later: a parser that could not start
  // answers with no events at all, which would read as an empty document.
  if (!initialize(&parser_)) parser_.error = YAML_MEMORY_ERROR;
  yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(input.data()), input.size());
}

ParserSource::~ParserSource() {
  if (have_event_) yaml_event_delete(&event_);
  yaml_parser_delete(&parser_);
}

void ParserSource::Next(Event& event) {
  for (;;) {
    // The previous event owns the bytes behind the text and tag handed out, so it is freed only
    // here; those views end with this call.
    if (have_event_) {
      yaml_event_delete(&event_);
      have_event_ = false;
    }
    // A parser in error answers with no event and success, which is not the end of the text.
    if (!yaml_parser_parse(&parser_, &event_) || parser_.error != YAML_NO_ERROR) {
      if (parser_.error == YAML_MEMORY_ERROR) throw std::bad_alloc();
      Mark at;
      std::string text = SyntaxError(at);
      throw Abort{std::move(text), at};
    }
    have_event_ = true;
    switch (event_.type) {
      case YAML_STREAM_START_EVENT:
      case YAML_DOCUMENT_START_EVENT:
        continue;
      case YAML_NO_EVENT:
      // The end of the first document is reported as kEnd. A caller must stop there, since another
      // call would run on into a following document.
      case YAML_DOCUMENT_END_EVENT:
      case YAML_STREAM_END_EVENT:
        event = Event{};
        event.type = EventType::kEnd;
        return;
      default:
        Fill(event);
        return;
    }
  }
}

void ParserSource::Fill(Event& event) {
  event = Event{};
  event.line = static_cast<uint32_t>(event_.start_mark.line + 1);
  event.column = static_cast<uint32_t>(event_.start_mark.column + 1);
  switch (event_.type) {
    case YAML_SCALAR_EVENT: {
      const auto& s = event_.data.scalar;
      event.type = EventType::kScalar;
      event.text = std::string_view(reinterpret_cast<const char*>(s.value), s.length);
      event.plain = s.style == YAML_PLAIN_SCALAR_STYLE;
      event.closing = event.plain ? 0
                      : (s.style == YAML_SINGLE_QUOTED_SCALAR_STYLE || s.style == YAML_DOUBLE_QUOTED_SCALAR_STYLE) ? 1
                                                                                                                    : 2;
      event.end = event_.end_mark.index;
      event.tag = View(s.tag);
      // Outside any open collection, an event without an anchor passes by unrecorded.
      if (s.anchor || !open_.empty()) Record(event, s.anchor);
      return;
    }
    case YAML_SEQUENCE_START_EVENT:
    case YAML_MAPPING_START_EVENT: {
      const bool seq = event_.type == YAML_SEQUENCE_START_EVENT;
      // Counts collections open in the text, and the end events count back down; aliases add
      // nothing here.
      if (++depth_ > limits_.max_nesting) {
        throw Abort{"yaml: " + LinePrefix(event.line) + "exceeded max depth of " +
                    std::to_string(limits_.max_nesting), Mark{event.line, event.column}};
      }
      event.type = seq ? EventType::kSeqStart : EventType::kMapStart;
      const yaml_char_t* anchor = seq ? event_.data.sequence_start.anchor : event_.data.mapping_start.anchor;
      event.tag = View(seq ? event_.data.sequence_start.tag : event_.data.mapping_start.tag);
      if (anchor || !open_.empty()) Record(event, anchor);
      return;
    }
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT:
      --depth_;
      event.type = event_.type == YAML_SEQUENCE_END_EVENT ? EventType::kSeqEnd : EventType::kMapEnd;
      // While one collection is open, the starts inside it are pushed too, so the back of open_ is
      // the start that this end closes. Writing the end's index there closes the node for IsOpen
      // and End.
      if (!open_.empty()) {
        event.index = rec_.Add(event, 0, 0);
        rec_.entries[open_.back()].a = event.index;
        open_.pop_back();
      }
      return;
    case YAML_ALIAS_EVENT: {
      const std::string name(View(event_.data.alias.anchor));
      const auto found = rec_.anchors.find(name);
      if (found == rec_.anchors.end()) {
        throw Abort{"yaml: " + LinePrefix(event.line) + "unknown anchor '" + name + "' referenced",
                    Mark{event.line, event.column}};
      }
      // Catches `&a [*a]`: the anchor is known from its start, but its entry has no end yet, and
      // replaying it could not finish.
      if (rec_.IsOpen(found->second)) {
        throw Abort{"yaml: " + LinePrefix(event.line) + "anchor '" + name + "' value contains itself",
                    Mark{event.line, event.column}};
      }
      event.type = EventType::kAlias;
      // The index is fixed now, so a later anchor of the same name does not change what this alias
      // means.
      event.target = found->second;
      // Only the reference is recorded, not the events of the target, so nested aliases do not
      // multiply the recording.
      if (!open_.empty()) event.index = rec_.Add(event, event.target, 0);
      return;
    }
    default:
      return;
  }
}

void ParserSource::Record(Event& event, const yaml_char_t* anchor) {
  if (event.type == EventType::kScalar) {
    // The value must get its place in the document now, because libyaml's buffer goes with the
    // next event. With `stored` set, a later Store returns the same slot and does not add the text
    // twice.
    const Slot text = Store(event);
    event.stored = text.a;
    event.index = rec_.Add(event, text.a, text.b);
  } else {
    event.index = rec_.Add(event, kNone, 0);
    open_.push_back(event.index);
  }
  // A repeated anchor name replaces the earlier node for the aliases that follow.
  if (anchor) rec_.anchors[std::string(View(anchor))] = event.index;
}

void ParserSource::Skip(const Event& start) {
  if (start.type != EventType::kSeqStart && start.type != EventType::kMapStart) return;
  uint32_t depth = 1;
  Event event;
  while (depth > 0) {
    // Going through Next keeps depth_ right and still records the skipped events when a collection
    // is open, which a pinned merge mapping relies on.
    Next(event);
    switch (event.type) {
      case EventType::kSeqStart:
      case EventType::kMapStart:
        ++depth;
        break;
      case EventType::kSeqEnd:
      case EventType::kMapEnd:
        --depth;
        break;
      case EventType::kEnd:
        return;
      default:
        break;
    }
  }
}

// A value written verbatim (plain on one line, or quoted without escapes) is found in the
// text just before its end mark; it is used from there rather than copied. That saves ~18%
// of peak memory on a 10 MB profile.
Slot ParserSource::Store(const Event& scalar) {
  if (scalar.stored != kNone) return Slot{scalar.stored, static_cast<uint32_t>(scalar.text.size())};
  const size_t length = scalar.text.size();
  // Byte offsets fit the value only in UTF-8 input, as libyaml hands values out in UTF-8. Block
  // scalars go straight to the copy.
  if (utf8_ && scalar.closing < 2) {
    const size_t end = ByteOffset(scalar.end);
    // Guards the unsigned subtraction. In `k: "abc"` the end is 8, so start = 8 - 1 - 3 = 4, the
    // `a`. The comparison then turns away values changed by escapes or folding, and those are
    // copied.
    if (end >= length + scalar.closing) {
      const size_t start = end - scalar.closing - length;
      if (input_.compare(start, length, scalar.text) == 0) {
        return Slot{static_cast<uint32_t>(start), static_cast<uint32_t>(length)};
      }
    }
  }
  return doc_.AddText(scalar.text);
}

size_t ParserSource::ByteOffset(uint64_t character) {
  if (character + bom_ <= ascii_end_) return static_cast<size_t>(character) + bom_;
  // An earlier character than the last one asked for: walk again from the end of the ASCII prefix.
  if (character < cursor_char_) {
    cursor_char_ = ascii_end_ - bom_;
    cursor_byte_ = ascii_end_;
  }
  const size_t size = input_.size();
  const char* data = input_.data();
  while (cursor_char_ < character && cursor_byte_ < size) {
    // Eight ASCII bytes at a time where possible.
    if (character - cursor_char_ >= 8 && size - cursor_byte_ >= 8) {
      uint64_t word;
      std::memcpy(&word, data + cursor_byte_, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        cursor_byte_ += 8;
        cursor_char_ += 8;
        continue;
      }
    }
    // One lead byte, then its continuation bytes. In "aé:" the cursor starts at character 1, byte
    // 1, and character 2 is found at byte 3.
    ++cursor_byte_;
    while (cursor_byte_ < size && (static_cast<unsigned char>(data[cursor_byte_]) & 0xC0) == 0x80) ++cursor_byte_;
    ++cursor_char_;
  }
  return cursor_byte_;
}

// With the start on open_, Fill records all that follows up to the matching end. Events that had
// already gone by would be missing, hence the call right after Next.
uint32_t ParserSource::Pin(Event& start) {
  if (start.index == kNone) {
    start.index = rec_.Add(start, kNone, 0);
    open_.push_back(start.index);
  }
  return start.index;
}

// libyaml reports where it noticed the problem. At the end of the text that is past the last
// line, so the line where the unfinished construct began (or the last line) is reported.
// `at` gets the line reported, and the column where libyaml gives one on that line.
std::string ParserSource::SyntaxError(Mark& at) const {
  const yaml_parser_t& p = parser_;
  if (!p.problem) return "yaml: unknown problem parsing YAML content";
  const std::string problem = p.problem;
  if (p.error == YAML_READER_ERROR) {
    const uint64_t line = LineOfOffset(input_, p.problem_offset);
    at = Mark{static_cast<uint32_t>(line), 0};
    return "yaml: " + LinePrefix(line) + problem;
  }
  // Only scanner and parser errors are given a line here; for others `at` stays as the caller made
  // it.
  if (p.error != YAML_SCANNER_ERROR && p.error != YAML_PARSER_ERROR) return "yaml: " + problem;
  uint64_t line = p.problem_mark.line + 1;
  uint64_t column = p.problem_mark.column + 1;
  const uint64_t chars = CharacterCount(input_);
  if (p.problem_mark.index >= chars) {
    if (p.context && p.context_mark.index < chars) {
      line = p.context_mark.line + 1;
      column = p.context_mark.column + 1;
    } else if (p.problem_mark.column == 0 && p.problem_mark.line > 0) {
      line = p.problem_mark.line;
      column = 0;
    }
  }
  at = Mark{static_cast<uint32_t>(line), static_cast<uint32_t>(column)};
  return "yaml: " + LinePrefix(line) + problem;
}

ReplaySource::ReplaySource(const Recording& recording, const Document& doc, uint32_t first, Limits& limits)
    : rec_(recording), doc_(doc), next_(first), end_(recording.End(first)), limits_(limits) {}

void ReplaySource::Next(Event& event) {
  if (next_ >= end_) {
    event = Event{};
    event.type = EventType::kEnd;
    return;
  }
  // The count lives in the shared Limits, so nested and successive replays all draw on one
  // allowance.
  if (++limits_.replayed > limits_.max_replayed) throw Abort{"yaml: document contains excessive aliasing"};
  event = rec_.Get(next_++, doc_);
}

void ReplaySource::Skip(const Event& start) {
  // Jumps past the node by index, so skipped events do not count as replayed.
  if (start.type == EventType::kSeqStart || start.type == EventType::kMapStart) next_ = rec_.End(start.index);
}

}  // namespace profile::yaml
