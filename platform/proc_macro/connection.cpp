#include "proc_macro/connection.hpp"

#include "proc_macro/panic.hpp"

namespace jorv::pm {
namespace {
// Per-thread, per-call: set only while a derive call runs on this thread.
thread_local Connection* current = nullptr;
}  // namespace

ConnectionScope::ConnectionScope(Connection& connection) : previous_(current) {
    current = &connection;
}

ConnectionScope::~ConnectionScope() {
    current = previous_;
}

Connection& current_connection() {
    if (current == nullptr) {
        panic("procedural macro API is used outside of a procedural macro");
    }
    return *current;
}

}  // namespace jorv::pm
