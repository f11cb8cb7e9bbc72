// libFuzzer's entry for one body of fuzz_targets.h, chosen when building.
#include "tests/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return ZB_FUZZ_BODY(data, size); }
