#pragma once

#include "base/clock.h"
#include "manifest/product.h"
#include "net/http.h"

namespace orvana {

// What talking to a relay needs from the application. Nothing in this folder keeps any state, so
// calls may run side by side.
struct RelayAccess {
  const Product& product;
  NetworkSettings network;
  Clock clock;
};

}  // namespace orvana
