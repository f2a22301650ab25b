#pragma once

// Ends the device side before the process exits, in order: a running firmware or language-pack
// update is told to abort and to leave OTA mode (best effort), then the dongles are closed and the
// dongle manager released while the logger and the HID backend still exist. Safe to call more than
// once and when no device was ever found. Main thread only.
void tearDownDeviceSide();
