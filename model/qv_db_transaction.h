// Many writes of the application's database as one transaction.
//
// A thousand rows written one statement at a time cost a thousand journal
// syncs; in one transaction they cost one, and a process that ends part-way
// leaves none of them, so a bulk action is either done or can simply be
// done again.
#pragma once

#include <functional>

// Runs `body` as one transaction of the shared connection on the calling
// thread: committed when it answers true, rolled back when it answers false
// or the commit fails. Called again from inside `body`, the inner work joins
// the outer transaction, which decides. True when the work stands committed
// (joined: when `body` answered true). Other threads' statements wait at the
// connection's lock until the transaction ends.
bool QVPerformInTransaction(const std::function<bool()>& body);
