//! Macros for deriving asset traits.

extern crate proc_macro;

use jorv_macro_utils as _;
use jorv_platform::{call_core, JorvCall, JorvResult};
use proc_macro::TokenStream;

// The derives themselves are C++ (src/lib.cpp); this adapter only hands streams over.
extern "C" {
    fn jorv_derive_asset(call: *const JorvCall) -> JorvResult;
    fn jorv_derive_asset_dependency_visitor(call: *const JorvCall) -> JorvResult;
}

/// Implement the `Asset` trait.
#[proc_macro_derive(Asset, attributes(dependency))]
pub fn derive_asset(input: TokenStream) -> TokenStream {
    call_core(jorv_derive_asset, input)
}

/// Implement the `VisitAssetDependencies` trait.
#[proc_macro_derive(VisitAssetDependencies, attributes(dependency))]
pub fn derive_asset_dependency_visitor(input: TokenStream) -> TokenStream {
    call_core(jorv_derive_asset_dependency_visitor, input)
}
