// The same headers in platform are allowed: the check counts only the two in plugin.
#include <sys/stat.h>
#include <unistd.h>

#include "common/result.h"
