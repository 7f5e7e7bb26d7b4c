// qvdata: a person's look into a home's shelf database.
//
//   qvdata [--db FILE] schema   tables and triggers with their columns
//   qvdata [--db FILE] books    the shelf's books, latest operation first
//   qvdata [--db FILE] groups   the shelf's groups with their book counts
//   qvdata upgrade              brings the home's data to the current layout,
//                               as a launch does, and tells what it moved
//                               and carried over
//
// Without --db it reads the home the environment names ($QV_HOME, ...). The
// looking commands open the file read-only: looking at a home never changes
// it. upgrade works on the home itself and takes no --db.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qvdata {

// <home>/Library/qvre/database/QVReader.db, or "" without a home.
std::string databasePathForHome(const std::string& home);

// Runs `args` (command line without the program name) on the database at
// `defaultPath` unless --db names another. Output to `out`, problems to
// `err`; the exit code: 0 done, 1 failure, 2 bad usage.
int run(const std::vector<std::string>& args, const std::string& defaultPath, std::ostream& out,
        std::ostream& err);

}  // namespace qvdata
