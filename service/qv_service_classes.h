// Registration of the service path's classes (records, data manager,
// service) with the class registry and the keyed unarchiver. Idempotent and
// safe from any thread; main and the tests call it before using the classes.
#pragma once

void registerServicePathClasses();
