// The driver tests' machine state on Windows: the system's registry and
// semaphore namespace, which every test process shares, so each test names
// its instances and devices by its process and takes its keys away again.
// The test's thread joins the COM runtime, as the driver's host does.
#include "tests/driver/driver_fixture.h"

#include <windows.h>
#include <objbase.h>

DriverTest::DriverTest() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

DriverTest::~DriverTest()
{
    RemoveWritten();
    CoUninitialize();
}

std::string DriverTest::Own(const std::string& name)
{
    return "T" + std::to_string(GetCurrentProcessId()) + "-" + name;
}
