// The per-call connection to the compiler, reachable from the calling thread while one derive
// call runs (the compiler's own connection is thread-local too).
#pragma once

#include <optional>
#include <string_view>

#include "proc_macro/token.hpp"

namespace jorv::pm {

class Connection {
public:
    virtual ~Connection() = default;
    /// The compiler's lexer: every token gets the call-site span. A text the compiler refuses
    /// gives nothing; a failure of the request itself is a Panic.
    virtual std::optional<TokenStream> lex(std::string_view text) = 0;
};

/// Installs a connection on the calling thread for the lifetime of the scope.
class ConnectionScope {
public:
    explicit ConnectionScope(Connection& connection);
    ~ConnectionScope();
    ConnectionScope(const ConnectionScope&) = delete;
    ConnectionScope& operator=(const ConnectionScope&) = delete;

private:
    Connection* previous_;
};

/// The calling thread's connection; panics outside a derive call.
Connection& current_connection();

inline std::optional<TokenStream> lex(std::string_view text) {
    return current_connection().lex(text);
}

}  // namespace jorv::pm
