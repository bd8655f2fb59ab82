// Requests to the service and what their answers mean: the four shared headers (in
// KestrixCmd::doRequest), the rule that only a 200 answer is a success
// (KestrixCmd::doRequestOk), the failure an other answer becomes, and the JSON object of an
// answer.
#pragma once

#include <string>

#include "common/result.h"
#include "jsons/jsonobj.h"
#include "plugin/http_client.h"

namespace plugin {

using common::Error;
using common::Result;

// "Failed: " and the answer's body.
Error AnswerFailure(const HttpResponse& response);

// The JSON object of a service answer. Text that is no JSON object gives an empty object,
// which the commands show as no entries; an answer whose values would take more memory than
// reading may spend, or that memory ran out while reading, is an error.
Result<jsons::JsonObj> ReadAnswer(const std::string& body);

}  // namespace plugin
