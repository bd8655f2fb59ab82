// A host file that reaches into the plug-in room: room_arrows.cmake must refuse it.
#include "common/result.h"
#include "host/gob.h"
#include "plugin/kx_cli.h"
