// Where the database file lives.
#pragma once

#include <string>

// The database folder below the Library folder, made when missing; "" when
// there is no home or it cannot be made.
std::string qvDatabaseDirectory();
