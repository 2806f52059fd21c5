//! Asset types of a crate that depends on the umbrella crate `jorv` and not on `jorv_asset`: the
//! derives read this package's manifest and name the asset crate `::jorv::asset`, the only path
//! under which this crate reaches it.

use jorv::asset::{Asset, Handle};

pub struct Tileset;
pub struct Music;

/// A level: its tileset and its music are assets of their own.
#[derive(Asset)]
pub struct Level {
    pub name: String,
    #[dependency]
    pub tileset: Handle<Tileset>,
    #[dependency]
    pub music: Option<Handle<Music>>,
}
