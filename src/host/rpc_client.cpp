/*
 * Makes one remote call per connection. Call wraps Exchange so that exhausted memory becomes an
 * error result, and Exchange encodes the request, connects, sends, then decodes a response header
 * followed by a reply body. The answer is accepted only if its sequence number and method match
 * the request. The deadline and the sequence counter live in the client and carry over from one
 * call to the next.
 */
#include "host/rpc_client.h"

#include <new>
#include <stdexcept>

#include "host/socket_source.h"

namespace host {

namespace {

const gob::TypePtr& RequestType() {
  static const gob::TypePtr t =
      gob::StructType("Request", {{"ServiceMethod", gob::StringType()}, {"Seq", gob::UintType()}});
  return t;
}

// A string field of a header; gob leaves out empty strings.
common::Result<std::string> StringField(const gob::Value& v, const char* name) {
  const gob::Value* f = v.Field(name);
  // A missing field reads as the empty string, which for the header's Error field means that the
  // call succeeded.
  if (!f) return std::string();
  if (f->kind != gob::Kind::String) {
    return common::Error{"the response header has " + gob::KindWithArticle(f->kind) + " in field " + name +
                     " where a string was expected"};
  }
  return f->bytes;
}

}  // namespace

common::Result<std::string> EncodeRequest(const std::string& method, uint64_t seq, const gob::TypePtr& arg_type,
                                      const gob::Value& arg) {
  std::string request;
  // One encoder writes both values, since header and argument form a single gob stream with shared
  // type numbering.
  gob::Encoder encoder;
  gob::Value header = gob::Value::StructOf("Request");
  header.With("ServiceMethod", gob::Value::String(method)).With("Seq", gob::Value::Uint(seq));
  if (auto s = encoder.Encode(RequestType(), header, request); !s.ok()) return s.error();
  if (auto s = encoder.Encode(arg_type, arg, request); !s.ok()) return s.error();
  return request;
}

common::Result<gob::Value> RpcClient::Call(const std::string& method, const gob::TypePtr& arg_type,
                                       const gob::Value& arg) {
  // Nothing thrown may leave the host connection: memory that runs out is an error text.
  try {
    return Exchange(method, arg_type, arg);
  } catch (const std::bad_alloc&) {
    return common::Error{"cf host call " + method + ": out of memory"};
  } catch (const std::length_error&) {
    // A string asked to grow beyond its maximum size throws length_error instead of bad_alloc;
    // both get the same text.
    return common::Error{"cf host call " + method + ": out of memory"};
  }
}

common::Result<gob::Value> RpcClient::Exchange(const std::string& method, const gob::TypePtr& arg_type,
                                           const gob::Value& arg) {
  // The number is used up even if the call fails later, so no two calls of one client share a
  // number until the counter wraps.
  const uint64_t seq = seq_++;
  auto fail = [&](const std::string& detail) { return common::Error{"cf host call " + method + ": " + detail}; };

  auto request = EncodeRequest(method, seq, arg_type, arg);
  if (!request) return fail(request.error().text);

  const auto now = std::chrono::steady_clock::now();
  // The clock starts at the first call and also runs between calls. With 60000 ms, a first call of
  // 12000 ms and a pause of 3000 ms leave 45000 ms for the second.
  if (!deadline_) deadline_ = now + timeout_;
  // Rounding up keeps a remainder such as 0.4 ms as 1 ms, so only a deadline really reached gives
  // zero or less.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - now);
  // Nothing left: fail as a connect would that ran out of time, without connecting.
  if (left.count() <= 0) return fail("dial tcp 127.0.0.1:" + std::to_string(port_) + ": i/o timeout");
  auto socket = Socket::Connect(port_, left);
  if (!socket) return fail(socket.error().text);
  if (auto s = socket->SendAll(*request); !s.ok()) return fail(s.error().text);

  SocketSource source(*socket);
  // Header and reply must go through the same source and decoder: the source reads ahead and may
  // already hold the start of the reply, and gob type definitions apply to the whole stream.
  gob::Decoder decoder(source);
  auto response = decoder.Decode();
  if (!response) {
    if (decoder.AtEnd()) return fail("the host closed the connection without an answer");
    return fail("reading the response header: " + response.error().text);
  }
  if (response->kind != gob::Kind::Struct) {
    return fail("the response header is " + gob::KindWithArticle(response->kind) + ", not a struct");
  }
  auto answered = StringField(*response, "ServiceMethod");
  if (!answered) return fail(answered.error().text);
  const gob::Value* seq_field = response->Field("Seq");
  // Gob leaves out a zero, so the answer to the first call, number 0, arrives without Seq and must
  // still match.
  uint64_t answered_seq = 0;
  if (seq_field) {
    if (seq_field->kind != gob::Kind::Uint) {
      return fail("the response header has " + gob::KindWithArticle(seq_field->kind) +
                  " in field Seq where a uint was expected");
    }
    answered_seq = seq_field->unsigned_integer;
  }
  if (answered_seq != seq) {
    return fail("the answer carries sequence number " + std::to_string(answered_seq) + ", expected " +
                std::to_string(seq));
  }
  if (*answered != method) return fail("the answer is for " + (answered->empty() ? "no method" : *answered));
  auto error = StringField(*response, "Error");
  if (!error) return fail(error.error().text);

  auto reply = decoder.Decode();
  // The body is a placeholder, read only to drain it.
  if (!error->empty()) return common::Error::Answered(*error);
  if (!reply) {
    if (decoder.AtEnd()) return fail("the host closed the connection before the reply");
    return fail("reading the reply: " + reply.error().text);
  }
  return reply;
}

}  // namespace host
