// Compiled, never run, by the dropped_status and dropped_result tests, which pass only when
// the compiler refuses it: an outcome dropped on the floor is a failure nobody hears of.
#include "common/result.h"

common::Status Step() { return common::Fail("lost"); }
common::Result<int> Count() { return 1; }

void Caller() {
#ifdef KX_DROP_RESULT
  Count();
#else
  Step();
#endif
}
