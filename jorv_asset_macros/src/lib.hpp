// The derives' C++ core: the entry functions the Rust adapter calls through the bridge, and the
// generator of the `VisitAssetDependencies` implementation.
#pragma once

#include "proc_macro/abi.h"
#include "proc_macro/token.hpp"
#include "syntax/error.hpp"
#include "syntax/item.hpp"
#include "syntax/path.hpp"

namespace jorv::asset_macros {

/// `#[derive(Asset)]`: an empty `Asset` implementation, then the visitor implementation.
pm::TokenStream derive_asset(const pm::TokenStream& input);
/// `#[derive(VisitAssetDependencies)]`: the visitor implementation alone.
pm::TokenStream derive_asset_dependency_visitor(const pm::TokenStream& input);

/// The path under which the package being compiled reaches `jorv_asset`, from its manifest.
syntax::Path jorv_asset_path();

/// The whole `VisitAssetDependencies` implementation of `item`, naming the asset crate by
/// `path`; the union error for a union.
syntax::Result<pm::TokenStream> derive_dependency_visitor_internal(const syntax::Item& item,
                                                                   const syntax::Path& path);

}  // namespace jorv::asset_macros

extern "C" {
JorvResult jorv_derive_asset(const JorvCall* call) noexcept;
JorvResult jorv_derive_asset_dependency_visitor(const JorvCall* call) noexcept;
}
