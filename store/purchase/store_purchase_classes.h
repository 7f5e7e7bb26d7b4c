// The purchase folder's registration: the purchase manager becomes the
// purchase service every screen reaches through the router
// (QVNavigation::IapBuyBookWithProductId_withDelegate_From and the rest),
// and the cart and the guess-you-like list are made by class name.
#pragma once

void registerStorePurchaseClasses();
