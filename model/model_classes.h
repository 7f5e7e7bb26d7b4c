// Registration of the model's records with the class registry and of their
// tables with the mapping layer. Idempotent and safe from any thread; the
// database manager calls it itself, so nobody has to call it up front.
#pragma once

void registerModelClasses();
