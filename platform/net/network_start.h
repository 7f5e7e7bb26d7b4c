// Starting the network before it is first needed.
#pragma once

namespace pf::net {

// Starts the network thread now rather than at the first request. The
// thread opens libcurl and the libraries it needs first (tens of
// milliseconds of mapping and binding), so a launch calls this before its
// other preparations and its first request finds the library ready. Any
// thread; calls after the first do nothing.
void startNetwork();

// Holds the opening of libcurl until releaseNetwork(): requests made
// meanwhile wait in the network thread's queue and go out once it is
// released. A window's launch holds it until its first frame is on the
// screen, which needs no reply: loading the library and the two dozen
// behind it beside the launch made every thread of the process pay for its
// mappings (copy-on-write faults, processors told to drop their cached
// page tables) and took processor time the first frame wanted. Call before
// the network starts; any thread.
void holdNetwork();

// Lets the held network open libcurl and send what waits, starting the
// network thread if it was not yet; does nothing when nothing is held.
void releaseNetwork();

// True between holdNetwork() and releaseNetwork().
bool networkIsHeld();

// True once the network thread has opened libcurl; never waits.
bool networkLibraryOpened();

}  // namespace pf::net
