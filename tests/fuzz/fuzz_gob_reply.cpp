// The host's answers: a gob stream read value by value, as a response header and a reply,
// and each value read as every reply record the plug-in asks the host for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/gob_decoder.h"
#include "host/records.h"

namespace {

// Reading the header's fields the way the RPC client does, and every reply shape.
void UseValue(const host::gob::Value& value) {
  for (const char* field : {"ServiceMethod", "Seq", "Error"}) {
    if (const host::gob::Value* f = value.Field(field)) (void)host::gob::KindWithArticle(f->kind);
  }
  (void)host::gob::KindWithArticle(value.kind);
  (void)host::records::StringReply(value);
  (void)host::records::BoolReply(value);
  (void)host::records::OrgReply(value);
  (void)host::records::SpaceReply(value);
  (void)host::records::GetSpaceReply(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::gob::StringSource source(std::string_view(reinterpret_cast<const char*>(data), size));
  host::gob::Decoder decoder(source);
  // Each value takes at least one byte, so the stream ends the loop; the cap is a backstop.
  for (int i = 0; i < 1000; ++i) {
    common::Result<host::gob::Value> value = decoder.Decode();
    if (!value) {
      // The error must say something; the caller shows it as the reason of a failure.
      if (!decoder.AtEnd() && value.error().text.empty()) __builtin_trap();
      break;
    }
    UseValue(*value);
  }
  return 0;
}
