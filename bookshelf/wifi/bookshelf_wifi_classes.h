// Registers the Wi-Fi and iTunes transfer screen, opened by class name.
#pragma once

void registerBookshelfWifiClasses();
