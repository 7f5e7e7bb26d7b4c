// Registration of the kernel module's classes: the archived ones (QVOutline
// and the layout cache's records) with the keyed unarchiver, and the concrete
// kernels built so far with the kernel factory. Idempotent and safe from any
// thread; the module's own decoding paths call it themselves, and main() and
// tests may call it up front.
#pragma once

void registerKernelClasses();
