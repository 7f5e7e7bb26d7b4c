// Registration of the kernel module's archived classes (QVOutline and the
// layout cache's records) with the keyed unarchiver. Idempotent and safe from
// any thread; the module's own decoding paths call it themselves, and main()
// and tests may call it up front.
#pragma once

void registerKernelClasses();
