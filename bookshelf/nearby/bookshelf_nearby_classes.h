// The nearby readers' classes in the class registry.
#pragma once

// Registers the people-nearby list, a nearby reader's shelf and the
// take-a-book screen (and the shelf's classes it stands on);
// calling it again changes nothing.
void registerBookshelfNearbyClasses();
