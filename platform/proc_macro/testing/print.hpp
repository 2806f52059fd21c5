// GoogleTest printing for token trees: failed expectations show the canonical text.
#pragma once

#include <ostream>

#include "proc_macro/token.hpp"

namespace jorv::pm {

/// Prints a tree as its canonical text (found by GoogleTest through argument-dependent lookup).
inline void PrintTo(const TokenTree& tree, std::ostream* os) {
    *os << to_string(tree);
}

}  // namespace jorv::pm
