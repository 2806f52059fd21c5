// Entry points of the item-syntax parser: `parse_all<T>` for the types this layer parses whole
// (items and paths), each declared in its area's header.
#pragma once

#include "syntax/item.hpp"
#include "syntax/parse_stream.hpp"
#include "syntax/path.hpp"
