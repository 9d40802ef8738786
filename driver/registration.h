// The registration of class `scanner` under HKEY_CLASSES_ROOT: the keys of its
// registry script (its ProgIDs and its class), the component categories it
// implements and the type library that describes the toolkit interfaces.
// Installers repair and roll back by running either step again, so neither
// fails for what is already done, and a repair that fails leaves the
// registration it meant to repair as it found it.
#pragma once

#include <array>
#include <filesystem>
#include <span>

#include "driver/registration_undo.h"
#include "platform/windows_types.h"

// Writes the script's keys, with `modulePath` as the in-process server, the
// categories and the type library. On a failure every key and value that it
// changed is put back as it was, the keys it added taken away, and the
// failing step's HRESULT returned.
HRESULT RegisterScannerServer(const std::filesystem::path& modulePath);

// Removes the categories, the script's keys (HKEY_CLASSES_ROOT\CLSID itself
// stays) and the type library, each step whatever the one before answered;
// what is not registered counts as removed. The first failing step's HRESULT.
HRESULT UnregisterScannerServer();

// One step of the registration: writes its part with `modulePath`, keeping in
// `undo` what it is about to change first. S_OK or the failing call's HRESULT.
using RegistrationStep = HRESULT (*)(const std::filesystem::path& modulePath, RegistrationUndo& undo);
// What RegisterScannerServer runs, in order: the script, the categories, the
// type library.
extern const std::array<RegistrationStep, 3> kScannerRegistrationSteps;
// Runs `steps` in order as RegisterScannerServer runs its own: on the first
// that fails, what all of them changed is put back and its HRESULT returned.
// A test fails a registration at a step of its choice through it.
HRESULT RunRegistrationSteps(const std::filesystem::path& modulePath, std::span<const RegistrationStep> steps);
