#include <cstdio>

#include "manifest/product.h"

int main() {
  const auto product = orvana::load_product();
  if (!product) fmt::print(stderr, "product.json: error: {}\n", product.error());
  return product ? 0 : 1;
}
