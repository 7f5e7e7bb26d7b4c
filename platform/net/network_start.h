// Starting the network before it is first needed.
#pragma once

namespace pf::net {

// Starts the network thread now rather than at the first request. The
// thread opens libcurl and the libraries it needs first (tens of
// milliseconds of mapping and binding), so a launch calls this before its
// other preparations and its first request finds the library ready. Any
// thread; calls after the first do nothing.
void startNetwork();

// True once the network thread has opened libcurl; never waits.
bool networkLibraryOpened();

}  // namespace pf::net
