// The C++ half of the bridge: decodes the call, runs a derive with the connection installed and
// panics caught, and encodes its answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "proc_macro/abi.h"
#include "proc_macro/token.hpp"

namespace jorv::pm {

using Derive = TokenStream (*)(TokenStream input);

/// Runs `derive` for one compiler call. Never throws: a Panic, or any other exception, comes back
/// as JORV_STATUS_PANIC with its message.
JorvResult run_derive(const JorvCall& call, Derive derive) noexcept;

/// The wire format of abi.h, exposed for tests and for the lex callback.
std::string encode(const TokenStream& stream);
std::optional<TokenStream> decode(std::string_view bytes);

}  // namespace jorv::pm
