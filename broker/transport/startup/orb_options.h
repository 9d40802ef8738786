// The broker's option table: the -D settings of start-up, by key, a later
// setting of a key replacing the earlier one.
#pragma once

#include "broker/core/nembro_string.h"

// Replaces the value of the key's node, or puts a new node at the head.
void OptionList_set(const _Nembro_String& key, const _Nembro_String& value);
// The value's characters for the key ("" when the value is empty), or null
// when the key was never set. Valid until the key is set again or cleared.
const char* OptionList_get(const _Nembro_String& key);
// Frees every node.
void OptionList_clear();
