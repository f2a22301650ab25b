#pragma once

// Connects the update engine and the application's self-update to their screens: the firmware and
// language-pack progress sheets, the standard alerts, the restarting alert over a progress sheet,
// the self-update sheet and the desktop's installer. Called once at start-up by the application
// shell (tests call it too); keeps any developer hooks already installed on the engine.
namespace UpdateScreens {
void install();
}
