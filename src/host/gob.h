// The gob codec: dynamic values, the stream decoder and the stream encoder.
#pragma once

#include "host/gob_decoder.h"
#include "host/gob_encoder.h"
#include "host/gob_value.h"
