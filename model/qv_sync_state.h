// QVSyncState: what the sync remembers of the server, kept in QVReader.db
// itself (table SyncState) and keyed by the account it describes: the
// version time of each book's marks, the date of the cloud shelf's last
// refresh, which account the marks of a book on this device were synced
// with.
//
// Kept in the database, not in the user defaults, because each value only
// means something together with the rows it describes: a database set aside
// for damage takes them with it, so the fresh one asks the server for
// everything again, and an account that logs in on this device finds none
// of another account's values.
//
// Each call is one statement under the database helper's lock; any thread.
#pragma once

#include <optional>
#include <string>

class QVSyncState {
 public:
  static constexpr const char* kTableName = "SyncState";

  // Makes the table when missing; true when it is there.
  static bool createTable();

  // The account the values of the logged-in user are kept under (the user
  // id, else the user name; "" when logged out). Main thread.
  static std::string currentAccount();

  static std::optional<std::string> value(const std::string& account, const std::string& name);
  static bool setValue(const std::string& account, const std::string& name, const std::string& value);
  static bool removeValue(const std::string& account, const std::string& name);
  // Removes the value of that name under every account.
  static bool removeValueOfAllAccounts(const std::string& name);
};
