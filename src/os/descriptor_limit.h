#pragma once

namespace orvana {

// Raises this process's soft limit of open descriptors to its hard limit, as servers do: the usual
// soft limit of 1,024 is within reach of a busy phone's replies and connections. A limit that
// cannot be raised stays as it was.
void raise_descriptor_limit();

}  // namespace orvana
