// The initial references named at start-up (-initialIOR, -initialIORFile):
// by name, each with the reference and the file it was given.
#pragma once

#include "broker/core/nembro_object.h"
#include "broker/core/nembro_string.h"

struct InitialRefEntry {
    _Nembro_String name;
    // Nil until -initialIOR gives a reference that parses.
    _Nembro_Object object;
    // Nil until -initialIORFile names one.
    _Nembro_String file;
};

// The entry of the first equal name, or null.
InitialRefEntry* InitialRefList_find(const _Nembro_String& name);
// The entry of `name`, added at the head when there is none.
InitialRefEntry& InitialRefList_findOrAdd(const _Nembro_String& name);
// Frees every entry.
void InitialRefList_clear();
