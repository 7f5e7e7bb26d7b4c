/*
 * Forwards to pf::Sandbox, so a home set there applies here too.
 */
#include "platform/system/qv_sandbox.h"

#include "platform/system/sandbox.h"

std::string QVSandbox::cachePath() { return pf::Sandbox::cachesPath(); }
