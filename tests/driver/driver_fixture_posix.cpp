// The driver tests' machine state on Linux: the state folder's registry, and
// the machine-wide lock folder inside it, are the test's alone.
#include "tests/driver/driver_fixture.h"

#include <cstdlib>

DriverTest::DriverTest() { ::setenv("QVAIO_LOCK_FOLDER", (state_.path() / "locks").c_str(), 1); }

DriverTest::~DriverTest() { ::unsetenv("QVAIO_LOCK_FOLDER"); }

std::string DriverTest::Own(const std::string& name) { return name; }
