#pragma once

// Registers the dongle models (Dongle470, Dongle480) and the headset hooks with the link. Called
// once at start-up, before the first DongleManager::shared(); harmless to call again.
void registerDongleModels();
