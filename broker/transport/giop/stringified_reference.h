// The reading of a reference's "IOR:" text into a reference bound to its
// record: how the root-reference exchanges and the broker's callers turn text
// into an object.
#pragma once

class _Nembro_String;
class _QVL_Environment;
class _QVL_Object;

// Turns "IOR:" text into a reference in `out`, bound to the parsed record; on
// failure `out` becomes nil and `environment` gets InvalidObjRef. Returns `out`.
_QVL_Object& string_to_object(_QVL_Object& out, const _Nembro_String& text, _QVL_Environment& environment);
