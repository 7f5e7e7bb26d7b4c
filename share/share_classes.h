// The sharing subsystem in the class registry, and its engines behind the
// router's holders: after this the router's share opens the real sheet, the
// settings screen signs out of the real microblog manager, and WeChat's
// answers reach the real WeChat manager.
#pragma once

void registerShareClasses();
