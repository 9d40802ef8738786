/*
 * Gathers snapshots of registry state in kept_ before a step changes it, and replays them
 * backwards when a registration fails. KeepValue first runs KeepKey, which hands the topmost
 * absent key to KeepTree, so a single list holds value and key snapshots side by side and PutBack
 * treats them alike.
 */
#include "driver/registration_undo.h"

namespace {

HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

}  // namespace

HRESULT RegistrationUndo::KeepKey(const RegistryText& path)
{
    // For `A\B\C` this asks after `A`, then `A\B`, then the whole path, where `end` is npos.
    for (size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
        const RegistryText above = path.substr(0, end);
        bool exists = false;
        const LSTATUS status = RegistryKeyExists(HKEY_CLASSES_ROOT, above, &exists);
        if (status != ERROR_SUCCESS) return FromStatus(status);
        if (!exists) return KeepTree(above);
        if (end == RegistryText::npos) return S_OK;
    }
}

HRESULT RegistrationUndo::KeepValue(const RegistryText& path, const RegistryText& name)
{
    const HRESULT hr = KeepKey(path);
    if (FAILED(hr)) return hr;
    RegistryValueSnapshot value;
    const LSTATUS status = RegistryValueSnapshot::Take(HKEY_CLASSES_ROOT, path, name, value);
    if (status == ERROR_SUCCESS) kept_.emplace_back(std::move(value));
    return FromStatus(status);
}

HRESULT RegistrationUndo::KeepTree(const RegistryText& path)
{
    RegistryKeySnapshot tree;
    const LSTATUS status = RegistryKeySnapshot::Take(HKEY_CLASSES_ROOT, path, tree);
    if (status == ERROR_SUCCESS) kept_.emplace_back(std::move(tree));
    return FromStatus(status);
}

// Running backwards matters when one value is kept twice: the second snapshot holds what the first
// write left, so the oldest state has to be restored last.
void RegistrationUndo::PutBack() const
{
    // Iterators rather than a reversed view, which not every compiler that
    // builds the tree (the fuzzers' among them) takes from this library.
    for (auto state = kept_.rbegin(); state != kept_.rend(); ++state)
        std::visit([](const auto& snapshot) { snapshot.Restore(); }, *state);
}
