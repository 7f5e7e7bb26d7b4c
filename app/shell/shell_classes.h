// The shell's screens and views in the class registry, so the launch code
// and the router can make them by name.
#pragma once

void registerShellClasses();
