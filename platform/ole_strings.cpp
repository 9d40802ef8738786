#include "platform/ole_strings.h"

#include "platform/task_memory.h"

HRESULT StringFromIID(REFIID iid, LPOLESTR* text)
{
    if (!text) return E_INVALIDARG;
    const std::string narrow = GuidToString(iid);
    auto* wide = static_cast<LPOLESTR>(CoTaskMemAlloc((narrow.size() + 1) * sizeof(OLECHAR)));
    *text = wide;
    if (!wide) return E_OUTOFMEMORY;
    for (size_t i = 0; i < narrow.size(); ++i) wide[i] = static_cast<OLECHAR>(narrow[i]);
    wide[narrow.size()] = 0;
    return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
    if (!text || !clsid) return E_INVALIDARG;
    const std::string narrow = NarrowToAnsi(text);
    std::optional<GUID> parsed = GuidFromString(narrow);
    if (!parsed) return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}
