// The personal center's classes in the class registry.
#pragma once

// Registers the messages screen (reachable by class name through the
// router) and the records and views it stands on, and installs the reading
// trace as the reader's trace screen; calling it again changes nothing.
void registerPersonalClasses();
