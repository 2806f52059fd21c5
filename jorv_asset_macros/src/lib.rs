//! Macros for deriving asset traits.
//!
//! `#[derive(Asset)]` and `#[derive(VisitAssetDependencies)]` implement the asset crate's traits
//! for a struct or an enum. The generated `visit_dependencies` hands every field marked
//! `#[dependency]` (of the struct, or of the variant the value holds), in declaration order, to
//! that field's own `visit_dependencies` together with the caller's visitor; `Asset` adds the
//! empty implementation of the marker trait `Asset`. Use them through the asset crate, which
//! re-exports them:
//!
//! ```
//! use jorv_asset::{Asset, UntypedAssetId, VisitAssetDependencies};
//!
//! /// A reference to an image asset.
//! pub struct ImageRef(UntypedAssetId);
//!
//! impl VisitAssetDependencies for ImageRef {
//!     fn visit_dependencies(&self, visit: &mut impl FnMut(UntypedAssetId)) {
//!         visit(self.0);
//!     }
//! }
//!
//! #[derive(Asset)]
//! pub struct Material {
//!     #[dependency]
//!     pub base_color: ImageRef,
//!     #[dependency]
//!     pub normal_map: ImageRef,
//!     pub roughness: f32,
//! }
//!
//! #[derive(VisitAssetDependencies)]
//! pub enum Look {
//!     Flat(u32),
//!     Textured {
//!         #[dependency]
//!         material: Material,
//!     },
//! }
//!
//! let look = Look::Textured {
//!     material: Material {
//!         base_color: ImageRef(UntypedAssetId(1)),
//!         normal_map: ImageRef(UntypedAssetId(2)),
//!         roughness: 0.5,
//!     },
//! };
//! let mut visited = Vec::new();
//! look.visit_dependencies(&mut |id| visited.push(id));
//! assert_eq!(visited, [UntypedAssetId(1), UntypedAssetId(2)]);
//! assert!(jorv_asset::dependencies_of(&Look::Flat(7)).is_empty());
//! ```
//!
//! # The `dependency` attribute
//!
//! It counts in any form (`#[dependency]`, `#[dependency(...)]`, `#[dependency = ...]`) and only
//! on fields; on the type or on a variant it does nothing. Each marked field's type must implement
//! `VisitAssetDependencies`; where one does not, the compiler reports it on the derive's name for
//! a struct's field or a tuple variant's, and on the field's name for a named variant's. No bounds
//! are added to generic parameters.
//!
//! # The asset crate's path
//!
//! The generated code names the asset crate `jorv_asset`, or `::jorv::asset` when the package
//! being compiled lists the umbrella crate `jorv` (and not `jorv_asset`) in its
//! `[dependencies]` or `[dev-dependencies]`; it reads the package's `Cargo.toml` to find out. The
//! key must be `jorv_asset` or `jorv`: a dependency renamed under another key is not followed.
//! The asset crate provides, at its root, the traits `Asset` and `VisitAssetDependencies` (with
//! `fn visit_dependencies(&self, visit: &mut impl FnMut(UntypedAssetId))`) and the type
//! `UntypedAssetId`.
//!
//! # Unions
//!
//! A union is refused with a compile error:
//!
//! ```compile_fail
//! #[derive(jorv_asset::Asset)]
//! pub union Bits {
//!     word: u32,
//!     float: f32,
//! }
//! ```
//!
//! # Building
//!
//! The derives are C++ behind this thin adapter: building the crate needs a C++20 compiler
//! (g++ 12+ or clang 14+; `CXX` picks another and `CXXFLAGS` are added), nothing else.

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
