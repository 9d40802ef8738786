// Another program's thread runtime as a host may have loaded it before ours:
// a DLL under the runtime's common file name that has none of the real
// runtime's entry points, so that a DLL bound to that name fails to load.
extern "C" __declspec(dllexport) int ForeignThreadRuntime() { return 1; }
