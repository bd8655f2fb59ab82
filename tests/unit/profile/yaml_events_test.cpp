// The event stream over libyaml: a parser that libyaml could not set up is out of memory, not
// an empty text.
#include "profile/yaml_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

namespace profile::yaml {
namespace {

// What libyaml's own set-up does when its first buffer cannot be had.
int StartWithoutMemory(yaml_parser_t* parser) {
  std::memset(parser, 0, sizeof *parser);
  parser->error = YAML_MEMORY_ERROR;
  return 0;
}

// The event types of the text, up to the end, or "out of memory".
std::string Types(const std::string& text, ParserStart start) {
  Document doc(ProfileType(), text);
  Recording recording;
  Limits limits;
  ParserSource source(doc.source, doc, recording, limits, start);
  std::string types;
  try {
    for (Event event; source.Next(event), event.type != EventType::kEnd;) {
      types += std::to_string(static_cast<int>(event.type));
    }
  } catch (const std::bad_alloc&) {
    return "out of memory";
  }
  return types;
}

TEST(ParserSource, ParserThatCouldNotStartIsOutOfMemory) {
  const std::string map = std::to_string(static_cast<int>(EventType::kMapStart));
  const std::string scalar = std::to_string(static_cast<int>(EventType::kScalar));
  const std::string end = std::to_string(static_cast<int>(EventType::kMapEnd));
  EXPECT_EQ(map + scalar + scalar + end, Types("name: kx\n", yaml_parser_initialize));
  EXPECT_EQ("", Types("", yaml_parser_initialize));
  EXPECT_EQ("out of memory", Types("name: kx\n", StartWithoutMemory));
  EXPECT_EQ("out of memory", Types("", StartWithoutMemory));
}

}  // namespace
}  // namespace profile::yaml
