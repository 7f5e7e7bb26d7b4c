// Registration of the kernel module's classes: the archived ones (QVOutline
// and the layout cache's records) with the keyed unarchiver, and the concrete
// kernels with the kernel factory (each kind unless one was registered for it
// already). Idempotent and safe from any thread; the factory and the module's
// own decoding paths call it themselves, so nobody has to call it up front.
#pragma once

void registerKernelClasses();
