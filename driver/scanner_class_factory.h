// The class factory of class `scanner`: one per process, handed out by
// DllGetClassObject. Each reference to it, like each object and each server
// lock, keeps the library loaded.
#pragma once

#include "platform/unknown.h"

IClassFactory* ScannerClassFactory();
