// In-app purchases as the bookstore keeps them, shared by the purchase
// actions and the file action that serves a book by its receipt.
//
// A purchase is the transaction a genuine receipt records (it verifies with
// the device's store key and names a priced book sold in-app). It belongs to
// the first account that presents it, for good: every action that grants a
// book by a receipt binds it first, and refuses an account other than its
// holder, or no account at all. A purchase presented without an account
// before any account holds it is bound to nobody yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/bookstore/bookstore.h"

namespace bookstore {

struct Purchase {
  std::string transaction;  // product, transaction number and purchase time
  const Book* book = nullptr;
};

// The purchase a genuine receipt of a priced book records; nullopt for
// anything else.
std::optional<Purchase> genuinePurchase(Bookstore& store, const std::string& receipt);

enum class Binding { kBound, kBoundElsewhere };

// The account that holds the purchase; 0 while none does.
int64_t holderOfPurchase(Bookstore& store, const Purchase& purchase);

// Binds the purchase to `accountId` and grants it the book, unless an
// account other than `accountId` holds it (kBoundElsewhere, also for 0, no
// account). 0 binds nothing and grants nothing. A bound purchase
// stays with its account; its holder presenting it again is answered as the
// first time.
Binding bindPurchase(Bookstore& store, const Purchase& purchase, int64_t accountId);

// A book taken off the store: its buyers keep their right to it, yet no
// file of it is served any more (the file actions refuse it with
// kNoSuchBook, whatever the receipt or the right). Kept in the database.
void withdrawBook(Bookstore& store, int64_t productId);
bool bookWithdrawn(Bookstore& store, int64_t productId);

}  // namespace bookstore
