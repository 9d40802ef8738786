// A small transform that drives the pipeline in tests: it copies rows of
// info[0] bytes adding one to every byte, gathers a header of info[1] bytes,
// emits each row info[2] times (0 counts as once) and misbehaves as info[3]
// asks. Its calls are recorded in testXformLog.
#pragma once

#include <vector>

#include "imaging/xform.h"

enum TestXformFault : int {
    kBehaves = 0,
    kOverrunsRoom = 1,     // reports one byte more than the room given
    kJumpsOutputPos = 2,   // the second row's output position skips ahead 1000 bytes
    kBreaksPage = 3,       // every row ends a page
    kSwallowsInput = 4,    // consumes its input and never produces
};

struct TestXformLog {
    int created = 0;
    int destroyed = 0;
    int newPages = 0;
    std::vector<std::vector<LONGLONG>> specs;  // info of every setSpec call
    std::vector<DWORD> headerAvail;            // bytes offered to getActualTraits
};

extern TestXformLog testXformLog;
extern XformOps testXform;
