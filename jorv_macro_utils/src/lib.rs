//! The macro utility library is C++ (`jorv_manifest`, `member`); this crate only builds and links
//! it for the derive crates that depend on it.

pub use jorv_platform;
