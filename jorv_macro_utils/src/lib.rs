//! The macro utility library of the jorv derive macros: the package manifest cache and the
//! crate path lookup (`jorv_manifest`), and field members (`member`). It is C++; this crate
//! carries the sources, and the proc-macro crate that depends on it (`jorv_asset_macros`)
//! compiles them with its own and links them. Depend on the asset crate `jorv_asset`, which
//! re-exports the derives, rather than on this crate.

pub use jorv_platform;
