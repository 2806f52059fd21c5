#include "proc_macro/bridge.hpp"

// Placeholder entry until the derives land: echoes nothing.
namespace {
jorv::pm::TokenStream nothing(jorv::pm::TokenStream) { return {}; }
}  // namespace

extern "C" JorvResult jorv_asset_macros_placeholder(const JorvCall* call) {
    return jorv::pm::run_derive(*call, nothing);
}
