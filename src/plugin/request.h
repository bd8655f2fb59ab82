// Requests to the service and what their answers mean: the four shared headers (in
// KestrixCmd::doRequest), the rule that only a 200 answer is a success
// (KestrixCmd::doRequestOk), the failure an other answer becomes, the rule for a 200 answer
// that is not JSON, and the JSON object of an answer.
#pragma once

#include <ostream>
#include <string>

#include "common/result.h"
#include "jsons/jsonobj.h"
#include "plugin/http_client.h"
#include "plugin/quote.h"

namespace plugin {

using common::Error;
using common::Result;

// "Failed: " and the answer's body.
Error AnswerFailure(const HttpResponse& response);

// What a command needs the body of a 200 answer to be.
enum class AnswerKind { kJson, kJsonObject };

// The one rule for the body of a 200 answer: a blank body (empty or JSON white space only)
// is shown as nothing; any other body that is not of `kind` (a proxy's login page, a
// gateway's error page) is a failure that names the start of the body, quoted; none otherwise.
common::Status UnreadableAnswer(const std::string& body, AnswerKind kind);

// The JSON object of a service answer under that rule. A blank body, and JSON that is not an
// object where any JSON will do, give an empty object, which the commands show as no
// entries; an answer whose values would take more memory than reading may spend, or that
// memory ran out while reading, is an error.
Result<jsons::JsonObj> ReadAnswer(const std::string& body, AnswerKind kind);

// The answer of a reading command as one JSON document (WriteJsonText): the body as it is
// when it is JSON of `kind`, "null" for a blank body; otherwise the failure the answer rule
// gives, and nothing is written.
common::Status WriteJsonAnswer(std::ostream& out, const std::string& body, AnswerKind kind,
                               TerminalReads reads);

}  // namespace plugin
