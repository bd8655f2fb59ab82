// Type ids that every gob connection knows before anything is sent, and helpers shared by
// the decoder's files.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "common/result.h"

namespace host::gob::wire {

constexpr int32_t kBool = 1;
constexpr int32_t kInt = 2;
constexpr int32_t kUint = 3;
constexpr int32_t kFloat = 4;
constexpr int32_t kBytes = 5;
constexpr int32_t kString = 6;
constexpr int32_t kComplex = 7;
constexpr int32_t kInterface = 8;

// The records that describe types on the wire.
constexpr int32_t kWireType = 16;
constexpr int32_t kArrayType = 17;
constexpr int32_t kCommonType = 18;
constexpr int32_t kSliceType = 19;
constexpr int32_t kStructType = 20;
constexpr int32_t kFieldType = 21;
constexpr int32_t kFieldTypeSlice = 22;
constexpr int32_t kMapType = 23;
constexpr int32_t kGobEncoderType = 24;

// Ids below this one are never defined by a stream.
constexpr int32_t kFirstUserId = 64;

// Field numbers of wireType, in declaration order.
enum WireTypeField { kArrayT, kSliceT, kStructT, kMapT, kGobEncoderT, kBinaryMarshalerT, kTextMarshalerT };

inline bool FitsTypeId(int64_t id) { return id >= 0 && id <= std::numeric_limits<int32_t>::max(); }

inline common::Error GobError(const std::string& text) { return common::Error{"gob: " + text}; }

}  // namespace host::gob::wire
