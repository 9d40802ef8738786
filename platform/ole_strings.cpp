/*
 * Converts GUIDs to and from UTF-16 text, going through the narrow form in both directions.
 */
#include "platform/ole_strings.h"

#include "platform/task_memory.h"

HRESULT StringFromIID(REFIID iid, LPOLESTR* text)
{
    if (!text) return E_INVALIDARG;
    const std::u16string wide = WidenFromAnsi(GuidToString(iid));
    // The extra OLECHAR is for the terminator; the caller releases the block with CoTaskMemFree.
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    *text = out;
    if (!out) return E_OUTOFMEMORY;
    std::char_traits<char16_t>::copy(out, wide.c_str(), wide.size() + 1);
    return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
    if (!text || !clsid) return E_INVALIDARG;
    const std::string narrow = NarrowToAnsi(text);
    std::optional<GUID> parsed = GuidFromString(narrow);
    // *clsid is left untouched when the text does not parse.
    if (!parsed) return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}
