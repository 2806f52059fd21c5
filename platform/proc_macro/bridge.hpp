// The C++ half of the bridge: takes the call's input from its builder, runs a derive with the
// connection installed and panics caught, and hands its answer to the output callbacks.
#pragma once

#include <optional>

#include "proc_macro/abi.h"
#include "proc_macro/token.hpp"

namespace jorv::pm {

/// A derive's C++ core: the answer to one input stream.
using DeriveCore = TokenStream (*)(const TokenStream& input);

/// Runs `derive` for one compiler call. Trees of the input that come back unchanged (the
/// derive copied them) go back to the compiler as its own trees, with their spans as they came;
/// the rest is rebuilt token by token. Never throws: a Panic, or any other exception, comes back
/// as JORV_STATUS_PANIC with its message, as does an answer token that the compiler's client
/// would refuse (an invalid identifier or punct); the tokens handed over until then are void.
JorvResult run_derive(const JorvCall& call, DeriveCore derive) noexcept;

/// The stream `builder` holds, or nothing when its calls were malformed or left a group open.
/// Empties the builder.
std::optional<TokenStream> take_stream(JorvBuilder& builder);

}  // namespace jorv::pm
