// Registers the frame's controller classes (and the platform's they build
// on) with the class registry. Called by main and by tests; calling it again
// changes nothing.
#pragma once

void registerFrameClasses();
