#pragma once

#include "Platform/CodeSign/LinuxCodeSigning.hpp"
#include "Updater/UpdateInstaller.hpp"

#include <filesystem>
#include <functional>

namespace tarvel::UpdaterProcess {

// Where the installs of the Updater of a bundle work: for the bundle folder it runs from.
using SettingsFor = std::function<UpdateInstaller::Settings(const std::filesystem::path& bundle)>;

// The Updater's life, for the bundle its program sits in: sweeps what killed installs left, then
// serves that bundle's signed app on the Updater's socket in the user's runtime folder until
// SIGTERM or SIGINT, or until an install has swapped a new bundle in. From then on this program
// is the old bundle's, which the new app would not take for its Updater: it stops listening
// before the app hears of the install and ends, and the app's next call starts the new bundle's
// Updater. Call before any thread starts. Answers the exit status; the reason for a failure goes
// to the standard error.
int run(const LinuxCodeSigning& signing, const SettingsFor& settingsFor);

} // namespace tarvel::UpdaterProcess
